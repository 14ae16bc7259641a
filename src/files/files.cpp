/*
 * Implements the file statements and functions that compiled code calls through the far routines
 * bound here. Those given a file number look up its record in the file table, check the mode or
 * the arguments, and hand device work to the device the record selects. Both forms of OPEN store
 * mode, access and lock in the open state, then share one path for the name, number and length.
 * PRINT # and INPUT # make a record current and return the shared channel, which works on it. The
 * routines must be bound before the hook slots are filled, since the slots take the addresses
 * binding yields.
 */
#include "files/files.h"

#include <algorithm>
#include <array>

#include "abi/routines.h"
#include "core/basic_error.h"
#include "core/hook_lists.h"
#include "core/runtime.h"
#include "files/file_names.h"
#include "files/open_state.h"
#include "platform/cpu/cpu.h"
#include "platform/cpu/native_call.h"
#include "platform/cpu/registers.h"
#include "platform/dos/dos_kernel.h"
#include "strings/string_descriptor.h"
#include "strings/strings_component.h"

namespace basrun::files {

namespace {

namespace routine = abi::routine;
namespace error = abi::error;
using abi::OpenAccess;

constexpr int16_t LAST_FILE_NUMBER = 255;
// The record length OPEN receives when the program gives none.
constexpr int16_t LEN_ABSENT = -1;
constexpr int16_t LONGEST_RECORD = 32767;
constexpr std::string_view DEFAULT_EXTENSION = ".BAS";
// BASIC's true has all bits set, so that NOT turns it into 0.
constexpr int16_t TRUE_VALUE = -1;
constexpr uint16_t STANDARD_INPUT = 0;
// DOS function 44h goes in AH and its subfunction in AL: 02h reads control data from a character
// device, 03h writes it.
constexpr uint16_t IOCTL_READ_CONTROL = 0x4402;
constexpr uint16_t IOCTL_WRITE_CONTROL = 0x4403;
constexpr uint16_t LONGEST_CONTROL_STRING = 255;
constexpr uint16_t DOS_INVALID_DATA = 13;
// The lock part of the mode word, once shifted down by 8, must equal one of these values.
constexpr uint8_t LOCK_CODES[] = {0x00, 0x10, 0x20, 0x30, 0x40};

struct ShortMode {
    char letter;
    OpenMode mode;
};
// Serves both forms of OPEN: the short form searches it by letter, and the full form accepts a
// mode code only if it appears here.
constexpr ShortMode SHORT_MODES[] = {
    {'I', OpenMode::Input},  {'O', OpenMode::Output}, {'R', OpenMode::Random},
    {'A', OpenMode::Append}, {'B', OpenMode::Binary},
};

bool known_mode(uint8_t code) {
    return std::any_of(std::begin(SHORT_MODES), std::end(SHORT_MODES),
                       [code](const ShortMode& m) { return uint8_t(m.mode) == code; });
}

}  // namespace

// Members are built in the order the class declares them, so the devices must stay declared ahead
// of the device table, which takes their addresses, and the table ahead of the parts that use it.
// The one serial device fills two places in the list.
Files::Files(core::Runtime& runtime, strings::Strings& strings, console::PrintChannel& console_channel,
             console::Keyboard& keyboard, console::ScreenDevice& screen)
    : m_runtime(runtime),
      m_strings(strings),
      m_table(runtime, strings.heap()),
      m_disk(runtime, m_table),
      m_keyboard(runtime, m_table, keyboard),
      m_screen(runtime, m_table, screen),
      m_console(runtime, m_table),
      m_serial(runtime, "COM1: and COM2: (the serial driver)"),
      m_printers(runtime, m_table),
      m_pipe(runtime, error::DEVICE_UNAVAILABLE),
      m_devices(runtime, {&m_disk, &m_keyboard, &m_screen, &m_console, &m_serial, &m_serial, &m_printers.device(0),
                          &m_printers.device(1), &m_printers.device(2), &m_pipe}),
      m_records(runtime, strings, m_table, m_devices),
      m_field(runtime, strings, m_table),
      m_channel(runtime, m_table, m_devices, m_disk, console_channel) {
    // current_file and a FIELD statement in progress name their record by its place.
    strings.heap().set_file_block_moved([this](uint16_t old_data, int32_t delta) {
        auto& s = m_runtime.state();
        // Only a slot that named the moved block changes: with old_data 0x1000 and a delta of
        // -0x20, a slot holding 0x1000 becomes 0x0FE0 and others keep their value.
        const auto moved = [&](uint16_t at) { return at == old_data ? uint16_t(int32_t(at) + delta) : at; };
        s.set_current_file(moved(s.current_file()));
        s.set_field_record(moved(s.field_record()));
    });
}

std::string Files::take_text(uint16_t descriptor) {
    // The text is copied out before the temporary is released, because its descriptor and bytes
    // may not be used after that.
    std::string text = strings::StringDescriptor(m_runtime.memory(), m_runtime.state().segment(), descriptor).text();
    m_strings.temporaries().free_if_temporary(descriptor);
    return text;
}

// Splits the mode word into mode, access and lock and checks all three before the open state is
// written, so a refused OPEN leaves that state as it was.
void Files::open_full(uint16_t name, int16_t number, int16_t record_length, uint16_t mode_word) {
    const uint8_t mode = uint8_t(mode_word & abi::open_word::MODE_MASK);
    const uint8_t access = uint8_t((mode_word & abi::open_word::ACCESS_MASK) >> abi::open_word::ACCESS_SHIFT);
    const uint8_t lock = uint8_t((mode_word & abi::open_word::LOCK_MASK) >> 8);
    if (!known_mode(mode)) core::raise_error(m_runtime, error::BAD_FILE_MODE);
    if (access > uint8_t(OpenAccess::ReadWrite) ||
        std::find(std::begin(LOCK_CODES), std::end(LOCK_CODES), lock) == std::end(LOCK_CODES))
        core::raise_error(m_runtime, error::ILLEGAL_FUNCTION_CALL);
    // ACCESS and locks rest on the sharing support that came with DOS 3; an OPEN with neither
    // still goes through on DOS 2.
    if ((access != 0 || lock != 0) && dos_version_major(m_runtime) < 3)
        core::raise_error(m_runtime, error::ADVANCED_FEATURE_UNAVAILABLE);
    // Must come before open_named, which passes the device just the file number and the record
    // length.
    OpenState(m_runtime).set(OpenMode(mode), OpenAccess(access), lock);
    open_named(name, number, record_length);
}

void Files::open_short(uint16_t mode, int16_t number, uint16_t name, int16_t record_length) {
    const std::string letters = take_text(mode);
    // The first character alone counts, in either case, so "output" selects O. An empty string
    // becomes a zero character, which matches no table entry and ends in the bad file mode error.
    // The cast keeps characters above 127 from reaching toupper as negative values.
    const char letter = letters.empty() ? '\0' : char(std::toupper(uint8_t(letters.front())));
    const auto found = std::find_if(std::begin(SHORT_MODES), std::end(SHORT_MODES),
                                    [letter](const ShortMode& m) { return m.letter == letter; });
    if (found == std::end(SHORT_MODES)) {
        // This path never reaches open_named, which would otherwise release the name.
        m_strings.temporaries().free_if_temporary(name);
        core::raise_error(m_runtime, error::BAD_FILE_MODE);
    }
    OpenState(m_runtime).set(found->mode, OpenAccess::None, 0);
    open_named(name, number, record_length);
}

// The parser gets the current drive at once but a drive's directory through a callback, so DOS is
// asked for a directory only when the parser calls for it. A failed query reaches the parser as no
// directory, and the parser's error is the one raised.
ParsedFileName Files::parse_disk_name(std::string_view text) {
    auto& dos = m_runtime.dos();
    auto parsed = parse_file_name(text, dos.current_drive(), [&dos](uint8_t drive) -> std::optional<std::string> {
        auto directory = dos.current_directory(drive);
        if (!directory) return std::nullopt;
        return directory.value();
    });
    if (!parsed) core::raise_error(m_runtime, parsed.error());
    return std::move(parsed).value();
}

// The checks run in a fixed order: the name, the number, whether the number is in use, then the
// length. That order decides which error the program sees when several things are wrong.
void Files::open_named(uint16_t name, int16_t number, int16_t record_length) {
    auto& rt = m_runtime;
    const OpenState open(rt);
    const std::string text = take_text(name);
    if (text.empty()) core::raise_error(rt, error::BAD_FILE_NAME_OR_NUMBER);
    const DeviceCode device = device_name_lookup(text);
    const bool internal = number == INTERNAL_CHANNEL;
    // A device name is stored as given, since drive, directory and wildcard rules concern disk
    // files. The internal channel works with disk files alone.
    if (device != DeviceCode::Disk) {
        if (internal) core::raise_error(rt, error::ILLEGAL_FUNCTION_CALL);
        open.set_path(text);
    } else {
        ParsedFileName parsed = parse_disk_name(text);
        if (parsed.wildcard) core::raise_error(rt, error::BAD_FILE_NAME);
        // Only the internal channel applies the default extension; an ordinary OPEN leaves a name
        // without one as it is.
        if (internal) {
            auto completed = with_default_extension(std::move(parsed), DEFAULT_EXTENSION);
            if (!completed) core::raise_error(rt, completed.error());
            parsed = std::move(completed).value();
        }
        open.set_path(parsed.path);
    }
    // Must precede the narrowing to a byte, which would turn 257 into file 1.
    if (!internal && (number < 1 || number > LAST_FILE_NUMBER)) core::raise_error(rt, error::BAD_FILE_NAME_OR_NUMBER);
    const uint8_t file = internal ? 0 : uint8_t(number);
    // The internal channel is looked up as file 0, so it too can be open only once at a time.
    if (m_table.file_lookup(file)) core::raise_error(rt, error::FILE_ALREADY_OPEN);
    if (record_length != LEN_ABSENT && (record_length < 1 || record_length > LONGEST_RECORD))
        core::raise_error(rt, error::ILLEGAL_FUNCTION_CALL);
    // Zero tells the device that no length was given; it cannot be confused with a given length,
    // which must be 1 to 32767.
    const uint16_t length = record_length == LEN_ABSENT ? 0 : uint16_t(record_length);
    m_devices.device_dispatch_by_code(device).dev_open({file, length});
    m_table.set_current(std::nullopt);
}

void Files::close(std::span<const int16_t> numbers) {
    // CLOSE without numbers closes everything. In a list, a number with no open file is passed
    // over without an error.
    if (numbers.empty()) return close_all_files();
    for (const int16_t number : numbers)
        if (const auto record = m_table.file_lookup(number)) m_devices.device_dispatch(*record).dev_close(*record);
    m_table.set_current(std::nullopt);
}

// The loop asks for the first record anew each time, since closing one changes the heap. It ends
// only if dev_close removes the record, so a device that left its record in place would keep it
// running forever. During a chain nothing is closed, so the files stay open.
void Files::close_all_files() {
    // A start-up that stopped before the heap was laid out has no file to close.
    if (m_runtime.state().chain_in_progress() || m_runtime.state().heap_bottom() == 0) return;
    while (const auto record = m_table.first_record()) m_devices.device_dispatch(*record).dev_close(*record);
    // LPRINT's record lies outside the heap, so the loop above never meets it.
    m_printers.close_printer_record();
    m_table.set_current(std::nullopt);
}

// Attribute 1 gives the mode code and 2 the DOS handle. The file number is checked first, so an
// unopened file gives error 52 even when the attribute is wrong as well.
int32_t Files::fileattr(int16_t number, int16_t attribute) {
    const FileRecord record = m_table.open_file(number);
    if (attribute == 1) return uint8_t(record.mode());
    if (attribute == 2) return record.handle();
    core::raise_error(m_runtime, error::ILLEGAL_FUNCTION_CALL);
}

void Files::width_file(int16_t number, int16_t width) {
    const FileRecord record = m_table.open_file(number);
    if (width < 1 || width > 255) core::raise_error(m_runtime, error::ILLEGAL_FUNCTION_CALL);
    m_devices.device_dispatch(record).dev_width(record, uint8_t(width));
}

void Files::width_device(uint16_t name, int16_t width) {
    // The name is taken before the width is tested, so a temporary string is released even if the
    // width is then refused.
    const DeviceCode device = device_name_lookup(take_text(name));
    if (width < 1 || width > 255) core::raise_error(m_runtime, error::ILLEGAL_FUNCTION_CALL);
    m_devices.device_dispatch_by_code(device).dev_set_device_width(uint8_t(width));
}

// IOCTL through DOS's control-data calls on the record's handle: 57 when DOS calls the data
// invalid, 5 for anything else and for a record DOS has no handle of.
void Files::ioctl(int16_t number, uint16_t control) {
    const FileRecord record = m_table.open_file(number);
    const strings::StringDescriptor text(m_runtime.memory(), m_runtime.state().segment(), control);
    if (record.handle() == 0) {
        // raise_error does not return, so the temporary has to be released first.
        m_strings.temporaries().free_if_temporary(control);
        core::raise_error(m_runtime, error::ILLEGAL_FUNCTION_CALL);
    }
    platform::Registers regs;
    // DOS takes the handle in BX, the byte count in CX and the data's address in DS:DX. It reports
    // failure through the carry flag, with the error code in AX.
    regs.ax() = IOCTL_WRITE_CONTROL;
    regs.bx() = record.handle();
    regs.cx() = text.length();
    regs.ds() = m_runtime.state().segment();
    regs.dx() = text.address();
    m_runtime.dos().dispatch(regs);
    // Released only after the call, because DS:DX points into the string's text. The outcome stays
    // in regs, so the carry test can wait until the string is gone.
    m_strings.temporaries().free_if_temporary(control);
    if (regs.flags & platform::flag::CF)
        core::raise_error(m_runtime,
                          regs.ax() == DOS_INVALID_DATA ? error::DEVICE_IO_ERROR : error::ILLEGAL_FUNCTION_CALL);
}

uint16_t Files::ioctl_string(int16_t number) {
    const FileRecord record = m_table.open_file(number);
    if (record.handle() == 0) core::raise_error(m_runtime, error::ILLEGAL_FUNCTION_CALL);
    // The runtime's line buffer receives the reply, so whatever it held before the call is lost.
    const uint16_t scratch = core::state::line_buffer;
    platform::Registers regs;
    regs.ax() = IOCTL_READ_CONTROL;
    regs.bx() = record.handle();
    regs.cx() = LONGEST_CONTROL_STRING;
    regs.ds() = m_runtime.state().segment();
    regs.dx() = scratch;
    m_runtime.dos().dispatch(regs);
    if (regs.flags & platform::flag::CF)
        core::raise_error(m_runtime,
                          regs.ax() == DOS_INVALID_DATA ? error::DEVICE_IO_ERROR : error::ILLEGAL_FUNCTION_CALL);
    // On success AX holds the number of bytes read. It is capped at the number asked for, so a
    // driver that reports 300 still gives 255.
    const uint16_t length = std::min(regs.ax(), LONGEST_CONTROL_STRING);
    // An empty reply uses the fixed empty descriptor and takes no temporary.
    if (length == 0) return core::state::empty_descriptor;
    return m_strings.temporaries().temporary_from_bytes(m_runtime.state().address_of(scratch), length);
}

int16_t Files::end_of_file(int16_t number) {
    // File 0 stands for standard input, which has an end only when it is redirected; otherwise the
    // number is refused with error 52.
    if (number == 0) {
        auto& s = m_runtime.state();
        if (!(s.console_flags() & core::console_flag::STDIN_REDIRECTED))
            core::raise_error(m_runtime, error::BAD_FILE_NAME_OR_NUMBER);
        const auto ready = m_runtime.dos().input_ready(STANDARD_INPUT);
        // A failed status query counts as the end of input, just as "not ready" does.
        return ready && ready.value() ? 0 : TRUE_VALUE;
    }
    const FileRecord record = m_table.open_file(number);
    return m_devices.device_dispatch(record).dev_eof(record) ? TRUE_VALUE : 0;
}

int32_t Files::loc(int16_t number) {
    const FileRecord record = m_table.open_file(number);
    return int32_t(m_devices.device_dispatch(record).dev_loc(record));
}

int32_t Files::lof(int16_t number) {
    const FileRecord record = m_table.open_file(number);
    return int32_t(m_devices.device_dispatch(record).dev_lof(record));
}

int32_t Files::seek_function(int16_t number) {
    const FileRecord record = m_table.open_file(number);
    if (record.device() != DeviceCode::Disk) return 0;
    const uint32_t next = m_disk.next_position(record);
    // The device counts positions from 0 and BASIC from 1, so 0 gives 1. The largest position that
    // still fits is 0x7FFFFFFE, which gives 0x7FFFFFFF; one more would overflow the signed result.
    if (next >= 0x7FFFFFFFu) core::raise_error(m_runtime, error::BAD_RECORD_NUMBER);
    return int32_t(next + 1);
}

void Files::seek(int16_t number, int32_t position) {
    const FileRecord record = m_table.open_file(number);
    // SEEK on a device other than a disk does nothing and raises no error, matching the 0 that
    // seek_function returns there.
    if (record.device() != DeviceCode::Disk) return;
    m_disk.seek(record, position);
}

void Files::make_current(const FileRecord& record) {
    // A short record has no buffer index, and reading one could fail the room check and raise
    // error 0.
    if (record.has_buffer()) m_runtime.state().set_statement_start_index(record.buffer_index());
    m_table.set_current(record);
}

FileRecord Files::statement_file(int16_t number) {
    // The table compares only the low byte, so without this test 257 would reach file 1, and 0
    // would reach the internal channel.
    if (number < 1 || number > LAST_FILE_NUMBER) core::raise_error(m_runtime, error::BAD_FILE_NAME_OR_NUMBER);
    return m_table.open_file(number);
}

console::PrintChannel& Files::print_file_start(int16_t number) {
    const FileRecord record = statement_file(number);
    // Only files opened for input are refused here. The channel returned is shared and writes to
    // the current record, so the caller must finish with it before another statement selects a
    // different file.
    if (record.mode() == OpenMode::Input) core::raise_error(m_runtime, error::BAD_FILE_MODE);
    make_current(record);
    return m_channel;
}

console::PrintChannel& Files::lprint_start() {
    // The printer's record is a short one under no file number, so make_current and its start
    // index are passed by.
    m_table.set_current(m_table.printer_record());
    return m_channel;
}

console::CharacterReader& Files::input_file_start(int16_t number) {
    const FileRecord record = statement_file(number);
    // A file opened only for writing reports that input is past its end, while a binary file gets
    // the bad file mode error.
    if (record.mode() == OpenMode::Output || record.mode() == OpenMode::Append)
        core::raise_error(m_runtime, error::INPUT_PAST_END_OF_FILE);
    if (record.mode() == OpenMode::Binary) core::raise_error(m_runtime, error::BAD_FILE_MODE);
    // Set for each statement, because the one channel serves all files and would otherwise keep
    // the setting of the file read before.
    m_channel.set_drops_line_feed(record.device() == DeviceCode::Disk || record.device() == DeviceCode::Pipe);
    make_current(record);
    return m_channel;
}

std::vector<uint8_t> Files::input_file_characters(int16_t number, uint16_t count) {
    const FileRecord record = statement_file(number);
    if (record.mode() == OpenMode::Output || record.mode() == OpenMode::Append)
        core::raise_error(m_runtime, error::INPUT_PAST_END_OF_FILE);
    std::vector<uint8_t> bytes;
    // The number and mode are already checked here, so a request for no characters still fails on
    // a file that is not open or is write-only.
    if (count == 0) return bytes;
    // Binary files are read in one piece from the disk device and never become current.
    if (record.mode() == OpenMode::Binary) return m_disk.read_binary(record, count);
    make_current(record);
    Device& device = m_devices.device_dispatch(record);
    bytes.reserve(count);
    // The characters come straight from the device and not through the channel, so the channel's
    // line feed setting plays no part. If 10 are asked for and 4 remain, those 4 are consumed and
    // the error is raised without returning them.
    while (bytes.size() < count) {
        const auto c = device.dev_get_char(record);
        if (!c) {
            // Cleared before the error, which leaves this method, so that no file stays current
            // after the failed statement.
            m_table.set_current(std::nullopt);
            core::raise_error(m_runtime, error::INPUT_PAST_END_OF_FILE);
        }
        bytes.push_back(*c);
    }
    m_table.set_current(std::nullopt);
    return bytes;
}

void Files::bind_routines() {
    using platform::far_routine;
    auto& rt = m_runtime;
    rt.bind(routine::OPEN, far_routine([this](uint16_t name, int16_t number, int16_t length, uint16_t mode) {
                open_full(name, number, length, mode);
            }));
    rt.bind(routine::OPEN_SHORT, far_routine([this](uint16_t mode, int16_t number, uint16_t name, int16_t length) {
                open_short(mode, number, name, length);
            }));
    // The numbers lie above the return address, the last pushed first; CX counts them, and the
    // count word lies above them.
    rt.bind(routine::CLOSE, [this](platform::Cpu& cpu) {
        auto& memory = m_runtime.memory();
        auto& regs = cpu.regs();
        // Four bytes are skipped for the far return address, a word each for IP and CS.
        const uint16_t ss = regs.ss(), args = uint16_t(regs.sp() + 4);
        const uint16_t count = std::min<uint16_t>(regs.cx(), LAST_FILE_NUMBER + 1);
        std::vector<int16_t> numbers(count);
        // The last number pushed lies lowest, so filling from the back restores the program's
        // order: for CLOSE 1, 2, 3 the first word read is 3 and goes to numbers[2].
        for (uint16_t i = 0; i < count; ++i)
            numbers[count - 1 - i] = int16_t(memory.read16(ss, uint16_t(args + 2 * i)));
        close(numbers);
        // The two pops run from left to right, and IP lies below CS on the stack, so their order
        // must not change.
        const uint16_t ip = cpu.pop16(), cs = cpu.pop16();
        // The routine removes its own arguments, the numbers and the count word above them: three
        // numbers take 2 * (3 + 1) = 8 bytes.
        regs.sp() = uint16_t(regs.sp() + 2 * (count + 1));
        regs.cs() = cs;
        regs.ip = ip;
    });
    rt.bind(routine::FREEFILE, far_routine([this]() -> int16_t { return freefile(); }));
    rt.bind(routine::FILEATTR,
            far_routine([this](int16_t number, int16_t attribute) -> int32_t { return fileattr(number, attribute); }));
    rt.bind(routine::WIDTH_FILE, far_routine([this](int16_t number, int16_t width) { width_file(number, width); }));
    rt.bind(routine::WIDTH_DEVICE, far_routine([this](uint16_t name, int16_t width) { width_device(name, width); }));
    rt.bind(routine::IOCTL, far_routine([this](int16_t number, uint16_t control) { ioctl(number, control); }));
    rt.bind(routine::IOCTL_STRING, far_routine([this](int16_t number) -> uint16_t { return ioctl_string(number); }));
    rt.bind(routine::END_OF_FILE, far_routine([this](int16_t number) -> int16_t { return end_of_file(number); }));
    rt.bind(routine::LOC, far_routine([this](int16_t number) -> int32_t { return loc(number); }));
    rt.bind(routine::LOF, far_routine([this](int16_t number) -> int32_t { return lof(number); }));
    rt.bind(routine::SEEK_FUNCTION, far_routine([this](int16_t number) -> int32_t { return seek_function(number); }));
    rt.bind(routine::SEEK, far_routine([this](int16_t number, int32_t position) { seek(number, position); }));
    // Makes the file current without returning a channel, and gives compiled code the device code
    // with its sign kept.
    rt.bind(routine::SELECT_FILE, far_routine([this](int16_t number) -> int16_t {
                const FileRecord record = m_table.open_file(number);
                make_current(record);
                return int16_t(record.device());
            }));
    m_records.bind_routines();
    m_field.bind_routines();
    // These three addresses are kept because fill_hook_slots writes them into the runtime state
    // later.
    m_close_all = rt.bind_direct_routine("close all files", [this] { close_all_files(); });
    m_abandon = rt.bind_direct_routine("abandon file", [this] { m_table.abandon_file(); });
    m_device_init = rt.bind_direct_routine("device table initialisation", [this] { device_init(); });
    m_printers.bind_routines();
}

// Call after bind_routines, which sets the addresses stored here. Two hooks share the routine that
// closes all files, and running it a second time finds no records left to close.
void Files::fill_hook_slots() {
    auto& s = m_runtime.state();
    s.set_far_at(core::hook_slot(core::HookSlot::CloseFiles), m_close_all);
    s.set_far_at(core::hook_slot(core::HookSlot::ClearBeforeCloseFiles), m_close_all);
    s.set_abandon_file(m_abandon);
    s.set_far_at(core::hook_slot(core::HookSlot::InitDeviceTable), m_device_init);
}

}  // namespace basrun::files
