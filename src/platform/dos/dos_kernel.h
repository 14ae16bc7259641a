#pragma once
// The DOS kernel: INT 20h and the INT 21h dispatcher, over a C++ API that does the work.
//
// Low memory the kernel owns (install() sets it up):
//
//   0000:0000  interrupt vectors 00h-FFh, far pointers (the kernel sets 20h and 21h)
//   0070:0000  DOS data, 256 bytes: reserved for the kernel's tables; nothing lives there yet
//   0070:0100  DOS native stubs up to 0070:08FF: INT 20h, INT 21h, the PSP's far-call entry
//   0100:0000  the first memory control block; the arena runs to the top of memory
//
// INT 21h takes the function in AH. A function reports failure with carry set and the DOS
// error code in AX, as DOS does; the interrupt stub returns through IRET, so the kernel writes
// the carry into the FLAGS of the interrupt frame. Functions not built yet answer carry set,
// AX = 1 (invalid function) and are recorded in unimplemented_calls().
//
// Handles 0-2 lead to CON or to the host's redirections (standard_handles.h), 3 to AUX and 4 to
// PRN; the handles a program opens lead to files on the drives the host attached (drive.h,
// file_handles.h) or to the devices a DOS name stands for (file_path.h; the printers in
// printer_devices.h). The character functions (02h, 06h-09h, 0Bh, 0Ch) use standard input and
// output, handles 0 and 1, as DOS does, so they follow a redirection. A read that waits for a key
// on DOS waits through the wait set_console_key_wait() gave; without one it answers with what
// is there (nothing: AL = 0 or 0 bytes) and is counted in unanswered_key_waits().

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bios/bios_config.h"
#include "platform/cpu/native.h"
#include "platform/cpu/registers.h"
#include "platform/dos/console_device.h"
#include "platform/dos/critical_errors.h"
#include "platform/dos/device_opens.h"
#include "platform/dos/dos_error.h"
#include "platform/dos/drive.h"
#include "platform/dos/file_handles.h"
#include "platform/dos/file_path.h"
#include "platform/dos/memory_arena.h"
#include "platform/dos/printer_devices.h"
#include "platform/dos/psp.h"
#include "platform/dos/redirected_stream.h"
#include "platform/dos/standard_handles.h"
#include "platform/memory.h"
#include "platform/work_meter.h"

namespace basrun::platform {

class Cpu;

constexpr uint16_t DOS_SEGMENT = 0x0070;
constexpr uint16_t DOS_DATA_END = 0x0100;
// Device headers in DOS's data (critical_errors.h shows their layout).
constexpr uint16_t DEVICE_HEADER_CON = 0x0000;
constexpr uint16_t DEVICE_HEADER_AUX = 0x0012;
constexpr uint16_t DEVICE_HEADER_PRN = 0x0024;
constexpr uint16_t DEVICE_HEADER_DISK = 0x0036;
constexpr uint16_t DEVICE_HEADER_LPT1 = 0x0048;
constexpr uint16_t DEVICE_HEADER_LPT2 = 0x005A;
constexpr uint16_t DEVICE_HEADER_LPT3 = 0x006C;
constexpr uint16_t DOS_STUBS_BEGIN = 0x0100;
constexpr uint16_t DOS_STUBS_END = 0x0900;
constexpr uint16_t FIRST_MCB_SEGMENT = 0x0100;
constexpr uint16_t CONVENTIONAL_MEMORY_TOP = 0xA000;  // 640 KB
// Owner of blocks DOS allocates while no program runs.
constexpr uint16_t MCB_OWNER_DOS = 0x0008;

// An open of CON by name has a raw (binary) bit of its own; standard handles 0-2 share entry
// SFT_CON's.
struct ConsoleFile {
    bool binary = false;
};
using ConsoleFiles = DeviceOpens<ConsoleFile, PrinterFiles::ENTRY_END, 20>;

// The drive a redirection's file is on, 0-based.
constexpr uint8_t DRIVE_C = 2;

struct DosConfig {
    uint8_t version_major = 5;
    uint8_t version_minor = 0;
    uint16_t memory_top = CONVENTIONAL_MEMORY_TOP;
    OutputSink console_output;         // CON's screen side
    StandardHandles standard_handles;  // all CON unless the host redirects them
    ConsoleKeyboard console_keyboard;  // CON's keys; none when empty
    // The date DOS read from the calendar clock when it started; the time of day is the BIOS
    // tick count's.
    CalendarTime boot_date = BiosConfig{}.power_on;
};

struct DosDate {
    uint16_t year;  // 1980-2099
    uint8_t month;
    uint8_t day;
    uint8_t weekday;  // 0 Sunday
    friend bool operator==(const DosDate&, const DosDate&) = default;
};

struct DosTime {
    uint8_t hour;
    uint8_t minute;
    uint8_t second;
    uint8_t hundredths;
    friend bool operator==(const DosTime&, const DosTime&) = default;
};

enum class BreakChecking : uint8_t { Off = 0, On = 1 };

// A call the kernel could not serve because it is not built yet.
struct UnimplementedCall {
    uint8_t function;     // AH
    uint8_t subfunction;  // AL
    std::string what;
    friend bool operator==(const UnimplementedCall&, const UnimplementedCall&) = default;
};

class DosKernel {
public:
    DosKernel(Memory& memory, NativeTable& natives, DosConfig config);
    DosKernel(const DosKernel&) = delete;
    DosKernel& operator=(const DosKernel&) = delete;

    // Binds the native stubs, points vectors 20h and 21h at them, lays down the arena.
    void install();

    // --- the C++ API (the run-time and the loader call these; the shims below wrap them) ---
    uint8_t version_major() const { return m_config.version_major; }
    uint8_t version_minor() const { return m_config.version_minor; }

    MemoryArena& arena() { return m_arena; }
    // Blocks belong to the current program (to DOS while none runs).
    Result<uint16_t, MemoryError> allocate_memory(uint16_t paragraphs);
    Result<void> free_memory(uint16_t block_segment);
    Result<void, MemoryError> resize_memory(uint16_t block_segment, uint16_t paragraphs);

    FarAddress vector(uint8_t number) const { return m_memory.read_far(0, uint16_t(number * 4)); }
    void set_vector(uint8_t number, FarAddress handler) { m_memory.write_far(0, uint16_t(number * 4), handler); }

    uint16_t current_psp() const { return m_current_psp; }
    void set_current_psp(uint16_t segment) { m_current_psp = segment; }
    // A PSP for a program started by the current one, as EXEC builds it.
    void create_psp(uint16_t psp_segment, uint16_t top_of_memory, uint16_t environment,
                    std::span<const std::string> arguments);

    // Date and time (date_time.cpp), functions 2Ah-2Dh. The date moves on when the BIOS tick
    // count passes midnight; the time is the tick count. Setting either changes only this
    // machine's clock; false (nothing changed) for a date outside 1980-2099 or one that does
    // not exist, or a time past 23:59:59.99.
    DosDate date();
    bool set_date(uint16_t year, uint8_t month, uint8_t day);
    DosTime time();
    bool set_time(uint8_t hour, uint8_t minute, uint8_t second, uint8_t hundredths);

    BreakChecking break_checking() const { return m_break_checking; }
    void set_break_checking(BreakChecking checking) { m_break_checking = checking; }

    // Handles (handle_io.cpp). Errors: 6 for a handle that leads nowhere, 5 for a redirection
    // used the way it was not opened, 1 for a device that is not built yet (AUX).
    //
    // The device information word (device_information.h), IOCTL 4400h.
    Result<uint16_t> device_information(uint16_t handle);
    // IOCTL 4401h: only the binary (raw) bit of a character device can be set; error 13 when
    // the high byte is not 0, 1 for a file. CON in raw mode reads keys as they come
    // (ConsoleDevice::read_raw), in cooked mode a line. Each open of CON or a printer has its own
    // bit (ConsoleFile, printer_devices.h).
    Result<void> set_device_information(uint16_t handle, uint16_t information);
    // IOCTL 4402h/4403h: no device here has a control channel (error 1), nor has a file.
    Result<uint16_t> receive_control_data(uint16_t handle, std::span<uint8_t> into);
    Result<uint16_t> send_control_data(uint16_t handle, std::span<const uint8_t> bytes);
    // Whether a read would find a byte now (IOCTL 4406h); a file is ready until its end.
    Result<bool> input_ready(uint16_t handle);
    // Whether a write would be taken now (IOCTL 4407h).
    Result<bool> output_ready(uint16_t handle);
    // The number of bytes read: a redirection fills `into` until its input ends; CON gives the
    // keys available now, up to a CR (ConsoleDevice::read_line).
    Result<uint16_t> read_handle(uint16_t handle, std::span<uint8_t> into);
    // The number of bytes written: a redirection gets them untranslated.
    Result<uint16_t> write_handle(uint16_t handle, std::span<const uint8_t> bytes);
    // Straight to CON's screen side, whatever the handles lead to.
    void write_console(std::span<const uint8_t> bytes);

    // Standard input and output (console_io.cpp), as functions 02h and 06h-0Ch use them.
    // To standard output; lost if handle 1 leads nowhere.
    void direct_console_output(uint8_t byte);
    // The next byte of standard input without echo; nothing when none is available now (CON
    // without a key, a redirection at its end). Never waits.
    std::optional<uint8_t> read_key_without_echo();
    // Drops the keys typed on CON so far.
    void flush_keyboard();
    // Whether standard input has a byte now (function 0Bh).
    bool input_available();
    // The next byte of standard input for functions 01h, 07h and 08h: CON's next key, waited
    // for when CON can wait, or a redirection's next byte; nothing when none comes.
    std::optional<uint8_t> wait_standard_input();
    // Reads that would have waited for a key on DOS and were answered with nothing.
    uint32_t unanswered_key_waits() const { return m_unanswered_key_waits; }

    // How CON lets time pass while it waits for a key, and tells of a key without taking it;
    // without them (the default) CON never waits.
    void set_waiting_console_keyboard(ConsoleKeyWait wait, ConsoleKeyPeek peek) {
        m_console.set_waiting_keyboard(std::move(wait), std::move(peek));
    }
    // Critical errors are delivered through INT 24h on this CPU (none: every one answers fail).
    void set_cpu(Cpu* cpu) { m_cpu = cpu; }
    // Where the bytes a call moves and the memory blocks it walks are charged (none: uncharged).
    void set_work_meter(WorkMeter* meter) {
        m_work = meter;
        m_arena.set_work_meter(meter);
    }
    DiskDrives& drives() { return m_drives; }
    uint8_t current_drive() const { return m_current_drive; }
    // Calls the INT 24h handler with the error; its answer.
    CriticalAnswer critical_error(const CriticalError& error);
    void reset_disks();
    Result<DiskSpace> disk_free_space(uint8_t drive);

    // Drives and directories (file_directories.cpp). Drive numbers are 0-based (0 = A:).
    // Error 15 for a letter without a drive.
    void select_drive(uint8_t drive);  // a letter without a drive stays unselected
    uint8_t drive_count() const { return DRIVE_COUNT; }
    Result<std::string> current_directory(uint8_t drive);  // "GAMES\ARCADE", no backslash first
    Result<void> change_directory(std::string_view dos_path);
    // Functions 39h and 3Ah. Errors: 3 for a missing directory (or one above it), 5 for a name
    // taken, a directory not empty, the root or a current directory.
    Result<void> make_directory(std::string_view dos_path);
    Result<void> remove_directory(std::string_view dos_path);

    // Files (file_io.cpp). A path is a DOS name (file_path.h), resolved against the
    // current drive and directory. The answer is a handle from the current program's table.
    Result<uint16_t> create_file(std::string_view dos_path, uint16_t attributes);
    // Function 5Bh: as create_file(), but error 80 when the name is taken.
    Result<uint16_t> create_new_file(std::string_view dos_path, uint16_t attributes);
    // 3Dh's AL: the access and the sharing mode. A sharing mode that another open's refuses
    // is access denied, extended error 32; error 12 for an access or mode DOS has not. A device
    // name (CON, AUX, COM1, PRN, LPT1-LPT3, NUL, with any extension, in any directory, with a
    // colon after it) opens the device, for create as well; the other calls refuse it (5). The
    // devices not built yet (COM2-4) answer error 1 and are recorded in unimplemented_calls().
    Result<uint16_t> open(std::string_view dos_path, uint8_t mode);
    Result<void> close_handle(uint16_t handle);
    // Any handle: files on drives here, the devices and redirections through read_handle() and
    // write_handle().
    Result<uint16_t> read(uint16_t handle, std::span<uint8_t> into);
    Result<uint16_t> write(uint16_t handle, std::span<const uint8_t> bytes);
    Result<uint32_t> seek(uint16_t handle, int32_t offset, SeekOrigin origin);
    // IOCTL 4400h for any handle: a file's drive and written bit, or a device's word.
    Result<uint16_t> handle_information(uint16_t handle);
    Result<uint16_t> duplicate_handle(uint16_t handle);
    Result<void> force_duplicate_handle(uint16_t handle, uint16_t target);
    // Function 5Ch: regions of a file locked against its other opens, here and in other
    // processes (host_folder_file.h); a read or write that touches a byte another open locked
    // is access denied, extended error 33. Errors: 33 for a region another open or this one
    // locked already, or an unlock that is not exactly a locked region; 1 for a device, 6 for
    // a handle that leads nowhere.
    Result<void> lock_region(uint16_t handle, uint32_t offset, uint32_t length);
    Result<void> unlock_region(uint16_t handle, uint32_t offset, uint32_t length);
    // Delete, rename: access denied, extended error 32, for a file that is open.
    Result<void> delete_file(std::string_view dos_path);
    Result<void> rename_file(std::string_view from, std::string_view to);
    Result<uint16_t> file_attributes(std::string_view dos_path);
    Result<void> set_file_attributes(std::string_view dos_path, uint16_t attributes);
    size_t open_host_files() const { return m_files.open_count(); }

    // Searches (file_find.cpp): results go to the disk transfer area, PSP:0080h until set.
    FarAddress disk_transfer_area() const;
    void set_disk_transfer_area(FarAddress area) { m_disk_transfer_area = area; }
    // Error 2 when nothing matches (18 when a search's last match was already given).
    Result<void> find_first(std::string_view dos_path, uint16_t attributes);
    Result<void> find_next();

    // Ends the current program: frees its memory, makes its parent current and throws
    // ProgramExit{code}.
    [[noreturn]] void terminate(uint8_t code);
    std::optional<uint8_t> last_exit_code() const { return m_last_exit_code; }

    const ExtendedError& last_error() const { return m_last_error; }
    const std::vector<UnimplementedCall>& unimplemented_calls() const { return m_unimplemented; }

    // --- the register level ---
    // Runs one INT 21h function on `regs` (the flags in `regs` carry the result).
    void dispatch(Registers& regs);
    // The far-call target at PSP:0005h.
    FarAddress dos_call_entry() const { return m_dos_call_entry; }

private:
    using Shim = void (DosKernel::*)(Registers&);
    struct Function {
        uint8_t number;
        const char* name;
        Shim shim;
    };
    // The INT 21h functions built so far, by number (dos_functions.cpp).
    static std::span<const Function> functions();

    // Native entry points.
    void interrupt_20(Cpu& cpu);
    void interrupt_21(Cpu& cpu);
    void dos_call(Cpu& cpu);

    void record_error(DosError code);
    void write_device_headers();
    Result<void> disk_operation(const CriticalError& error);
    void disk_reset(Registers& regs);
    void get_free_space(Registers& regs);
    void fail(Registers& regs, DosError code);
    void succeed(Registers& regs);
    void not_implemented(Registers& regs, std::string what);
    // Sets AX (or records a device not built yet) from a handle call's result.
    void answer(Registers& regs, const Result<uint16_t>& result, std::string_view what);
    void write_standard_output(std::span<const uint8_t> bytes);

    // Named files (file_io.cpp): the drive after its condition was met, and what a
    // path names on it (nothing when its last name is not there).
    enum class DiskAccess : uint8_t { Reading, Writing };
    struct NamedFile {
        DosPath dos;
        Drive* drive;
        std::optional<DriveEntry> entry;
    };
    Failure<DosError> refuse(DosError code);
    Failure<DosError> refuse_from_drive(DosError code);
    Result<Drive*> usable_drive(uint8_t drive, DiskAccess access);
    Result<NamedFile> locate(std::string_view dos_path, DiskAccess access, Wildcards wildcards = Wildcards::Refused);
    // A handle to a new entry of `opens` (the files, the printers, CON) for `file`.
    template <typename Opens, typename File>
    Result<uint16_t> install_open(Opens& opens, File&& file) {
        auto handle = free_handle();
        if (!handle) return handle;
        auto entry = opens.add(std::forward<File>(file));
        if (!entry) return refuse(entry.error());
        set_handle_entry(handle.value(), entry.value());
        return handle;
    }
    // For an entry of the opens that count their handles: one handle more, one less (false for
    // any other entry).
    void add_open_reference(uint8_t entry);
    bool release_open(uint8_t entry);
    Result<uint16_t> make_file(std::string_view dos_path, uint16_t attributes, OpenMode mode, uint8_t function);
    // The lowest handle of the current program that leads nowhere; error 4 when none does.
    Result<uint16_t> free_handle();
    // The device a DOS name stands for, when it is a device name (file_path.h), with or without
    // a colon after it ("LPT1:").
    std::optional<DeviceName> device_in(std::string_view dos_path) const;
    // A handle to the device; `function` (3Ch, 3Dh, 5Bh) names the call for one not built yet.
    Result<uint16_t> open_device(DeviceName device, uint8_t function);
    DiskFile* disk_file(uint16_t handle);
    void close_program_files();
    void set_handle_entry(uint16_t handle, uint8_t entry);
    std::string read_name(uint16_t segment, uint16_t offset);
    // Sets `target` (AX for answer_handle) from a call's word, or fails.
    void answer_word(Registers& regs, const Result<uint16_t>& result, uint16_t& target);
    void answer_handle(Registers& regs, const Result<uint16_t>& result);
    void answer_void(Registers& regs, const Result<void>& result);

    // What a system file table entry stands for (handle_io.cpp).
    enum class OpenFileKind : uint8_t { Auxiliary, Console, Printer, Null, Redirection };
    struct OpenFile {
        OpenFileKind kind;
        RedirectedStream* redirection = nullptr;
        PrinterFile* printer = nullptr;
        bool* binary = nullptr;  // a device's raw bit, but a printer's
    };
    uint8_t file_table_index(uint16_t handle) const;
    bool leads_to_console(uint16_t handle) const;
    Result<OpenFile> open_file(uint16_t handle);
    Result<void> check_device_built(const OpenFile& file);

    // The printers (printer_devices.cpp).
    Result<uint16_t> write_printer(const PrinterFile& file, std::span<const uint8_t> bytes);
    Result<void> print_byte(const PrinterDevice& device, uint8_t byte);
    bool printer_ready(const PrinterFile& file);
    // INT 17h on the CPU; the status it answers in AH.
    uint8_t printer_service(uint8_t function, uint8_t printer, uint8_t character);

    // Register shims, one per function (dos_functions.cpp, console_io.cpp,
    // handle_functions.cpp).
    void terminate_program(Registers& regs);
    void character_output(Registers& regs);
    void direct_console_io(Registers& regs);
    void input_without_echo(Registers& regs);
    void input_with_echo(Registers& regs);
    void buffered_input(Registers& regs);
    void print_string(Registers& regs);
    void input_status(Registers& regs);
    void flush_and_input(Registers& regs);
    void set_interrupt_vector(Registers& regs);
    void get_version(Registers& regs);
    void break_flag(Registers& regs);
    void get_interrupt_vector(Registers& regs);
    void read_from_handle(Registers& regs);
    void write_to_handle(Registers& regs);
    void device_control(Registers& regs);
    void allocate_block(Registers& regs);
    void free_block(Registers& regs);
    void resize_block(Registers& regs);
    void exit_with_code(Registers& regs);
    void set_psp(Registers& regs);
    void get_psp(Registers& regs);
    void get_extended_error(Registers& regs);
    void select_disk(Registers& regs);
    void get_current_drive(Registers& regs);
    void set_dta(Registers& regs);
    void get_dta(Registers& regs);
    void change_current_directory(Registers& regs);
    void create_handle(Registers& regs);
    void create_new_handle(Registers& regs);
    void open_handle(Registers& regs);
    void close_file_handle(Registers& regs);
    void read_any_handle(Registers& regs);
    void write_any_handle(Registers& regs);
    // One call can move 64 KB: the instruction budget pays for the bytes (platform::WorkMeter).
    void charge_bytes(uint64_t bytes);
    void delete_named_file(Registers& regs);
    void seek_handle(Registers& regs);
    void file_attribute_functions(Registers& regs);
    void device_control_files(Registers& regs);
    void duplicate(Registers& regs);
    void force_duplicate(Registers& regs);
    void get_current_directory(Registers& regs);
    void make_directory_service(Registers& regs);
    void remove_directory_service(Registers& regs);
    void control_data(Registers& regs);
    void find_first_file(Registers& regs);
    void find_next_file(Registers& regs);
    void rename_named_file(Registers& regs);
    void lock_functions(Registers& regs);
    void get_date(Registers& regs);
    void set_date_service(Registers& regs);
    void get_time(Registers& regs);
    void set_time_service(Registers& regs);
    // A midnight the BIOS counted since the last look moves the date on.
    void take_midnight();

    Memory& m_memory;
    DosConfig m_config;
    MemoryArena m_arena;
    NativeCodeArea m_code;
    std::vector<const Function*> m_dispatch;  // by AH; null where nothing is built
    ConsoleDevice m_console;
    // By standard stream: the host's redirections, file table entries 3-5.
    std::array<std::optional<RedirectedStream>, STANDARD_STREAM_COUNT> m_redirections;
    // The handle table DOS gives a program started while none runs.
    // The handle table used while no program runs; DOS gives a new program its first entries.
    std::array<uint8_t, PSP_HANDLE_COUNT> m_standard_handles;
    // By file table entry of CON, AUX and NUL: switched to binary (raw) mode with 4401h. Each
    // open of CON by name or of a printer keeps its own bit (m_consoles, PrinterFile).
    std::array<bool, FileTable::FIRST_ENTRY> m_device_binary{};
    uint32_t m_unanswered_key_waits = 0;
    FarAddress m_dos_call_entry;
    uint16_t m_current_psp = 0;
    Cpu* m_cpu = nullptr;
    WorkMeter* m_work = nullptr;
    DiskDrives m_drives;
    uint8_t m_current_drive = DRIVE_C;
    CurrentDirectories m_current_directories;
    FileTable m_files;
    PrinterFiles m_printers;
    ConsoleFiles m_consoles;
    std::optional<FarAddress> m_disk_transfer_area;
    // The directories searches run in; a search's DTA names its directory by index here.
    std::vector<DosPath> m_search_directories;
    BreakChecking m_break_checking = BreakChecking::Off;
    uint16_t m_year;
    uint8_t m_month;
    uint8_t m_day;
    ExtendedError m_last_error;
    std::optional<uint8_t> m_last_exit_code;
    std::vector<UnimplementedCall> m_unimplemented;
};

}  // namespace basrun::platform
