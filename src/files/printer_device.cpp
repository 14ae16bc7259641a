/*
 * Drives the LPT printers through DOS handles, both for records a program opens and for LPRINT,
 * whose one fixed record is opened by the first character printed on it. An OPEN takes a record,
 * reads the options after the device name and then gets a handle. Characters go through
 * put_in_line, or straight to send on a BIN record, and each byte sent is a DOS write of its own.
 * The head column and the return flag lie in the RuntimeState per printer, so records on one
 * printer share them, while width and handle belong to the record. device_init must run before the
 * first character, as it sets these bytes and marks the LPRINT record as not open.
 */
#include "files/printer_device.h"

#include <string>

#include "abi/routines.h"
#include "core/basic_error.h"
#include "core/critical_errors.h"
#include "core/runtime.h"
#include "files/file_table.h"
#include "files/open_state.h"
#include "platform/bios/bios_data_area.h"
#include "platform/cpu/native_call.h"
#include "platform/cpu/registers.h"
#include "platform/dos/device_information.h"
#include "platform/dos/dos_kernel.h"

namespace basrun::files {

namespace {

namespace error = abi::error;
namespace info = platform::device_information;

constexpr uint8_t CARRIAGE_RETURN = 0x0D;
constexpr uint8_t LINE_FEED = 0x0A;
constexpr uint8_t BACKSPACE = 0x08;
constexpr uint8_t FIRST_PRINTABLE = 0x20;
constexpr uint8_t NO_WRAP = 255;
constexpr uint16_t IOCTL_HANDLE_REMOTE = 0x440A;
constexpr uint16_t REMOTE = 0x8000;
constexpr uint8_t FIRST_DOS_WITH_NETWORK = 3;
// ERDEV after a printer that could not be opened or written to.
constexpr uint16_t PRINTER_ERROR_WORD = 1;
// The device name is followed by its colon; the options come after it.
constexpr size_t OPTIONS_AT = 5;
constexpr std::string_view BIN_OPTION = "BIN";

// The groups of three follow each other from printer_states, and the offsets below count within a
// group: the column of LPT2 is at 1 * 3 + 1 = 4.
constexpr uint16_t STATE_BYTES = 3;
constexpr uint16_t DEFAULT_WIDTH = 0;
constexpr uint16_t HEAD_COLUMN = 1;
constexpr uint16_t RETURN_SENT = 2;

constexpr DeviceCode PRINTER_CODES[PRINTER_COUNT] = {DeviceCode::Lpt1, DeviceCode::Lpt2, DeviceCode::Lpt3};

std::string printer_name(uint8_t printer) { return "LPT" + std::to_string(printer + 1); }

// The LPRINT record is known by its fixed place in the state, not by its device code, since a
// record opened by the program on LPT1 has the same code.
bool is_printer_record(const FileRecord& record) { return record.offset() == core::state::printer_record; }

// Nothing (false), or BIN in any case (true), each with blanks around it; anything else: none.
std::optional<bool> binary_option(std::string_view options) {
    const auto blank = [](char c) { return c == ' '; };
    while (!options.empty() && blank(options.front())) options.remove_prefix(1);
    while (!options.empty() && blank(options.back())) options.remove_suffix(1);
    // A text of blanks alone has been stripped to nothing by now and counts as no option.
    if (options.empty()) return false;
    // The lengths must match before the loop indexes both texts: " bin " is stripped to three
    // characters and accepted, "BINX" has four and is refused.
    if (options.size() != BIN_OPTION.size()) return std::nullopt;
    for (size_t i = 0; i < BIN_OPTION.size(); ++i)
        if (std::toupper(uint8_t(options[i])) != BIN_OPTION[i]) return std::nullopt;
    return true;
}

}  // namespace

PrinterState::PrinterState(core::RuntimeState& state, uint8_t printer)
    : m_state(state), m_at(uint16_t(core::state::printer_states + printer * STATE_BYTES)) {}

uint8_t PrinterState::default_width() const { return m_state.byte_at(uint16_t(m_at + DEFAULT_WIDTH)); }
void PrinterState::set_default_width(uint8_t width) const {
    m_state.set_byte_at(uint16_t(m_at + DEFAULT_WIDTH), width);
}
uint8_t PrinterState::head_column() const { return m_state.byte_at(uint16_t(m_at + HEAD_COLUMN)); }
void PrinterState::set_head_column(uint8_t column) const { m_state.set_byte_at(uint16_t(m_at + HEAD_COLUMN), column); }
bool PrinterState::return_just_sent() const { return m_state.byte_at(uint16_t(m_at + RETURN_SENT)) != 0; }
void PrinterState::set_return_just_sent(bool sent) const {
    m_state.set_byte_at(uint16_t(m_at + RETURN_SENT), sent ? 1 : 0);
}

PrinterDevice::PrinterDevice(core::Runtime& runtime, FileTable& table, uint8_t printer)
    : ShortRecordDevice(runtime, error::ILLEGAL_FUNCTION_CALL, table), m_printer(printer) {}

PrinterState PrinterDevice::printer_state() const { return PrinterState(m_runtime.state(), m_printer); }

// Takes the record first and the DOS handle last, so each failure after open_short has to give the
// record back before it raises its error, which does not return.
void PrinterDevice::dev_open(const OpenRequest& request) {
    const OpenState open(m_runtime);
    const OpenMode mode = open.mode();
    const FileRecord record = open_short(request, PRINTER_CODES[m_printer], {OpenMode::Output, OpenMode::Random}, mode,
                                         printer_state().default_width());
    const std::string path = open.path();
    const auto binary = binary_option(path.size() > OPTIONS_AT ? std::string_view(path).substr(OPTIONS_AT) : "");
    // This tests whether there is an answer at all, not the answer: no option is a present false
    // and goes on, and only an unknown option is refused.
    if (!binary) {
        m_table.free_record(record);
        core::raise_error(m_runtime, error::BAD_FILE_NAME);
    }
    record.set_flag(file_flag::BINARY_DATA, *binary);
    // The guard names the record just while DOS opens the printer. The failures before and after
    // that free the record themselves.
    m_table.guard(std::nullopt, record);
    const auto handle = printer_dos_open();
    m_table.guard(std::nullopt, std::nullopt);
    if (!handle) {
        m_table.free_record(record);
        printer_error();
    }
    record.set_handle(*handle);
}

void PrinterDevice::dev_close(const FileRecord& record) {
    // Handle 0 stands for no handle, which is how the LPRINT record starts. A failing close is
    // ignored, and the record is let go all the same.
    if (record.handle() != 0) (void)m_runtime.dos().close_handle(record.handle());
    record.set_handle(0);
    // The LPRINT record is a fixed part of the state and is used again by the next LPRINT, so it
    // is not given back to the table.
    if (!is_printer_record(record)) m_table.free_record(record);
}

void PrinterDevice::close_held_record() {
    const FileRecord record = m_table.printer_record();
    if (!record.has(file_flag::HELD)) return;
    // Without HELD the next LPRINT opens the printer again. Were the flag left set, dev_put_char
    // would write to handle 0.
    record.set_flag(file_flag::HELD, false);
    dev_close(record);
}

void PrinterDevice::dev_width(const FileRecord& record, uint8_t width) { record.set_width(width); }
uint8_t PrinterDevice::dev_column(const FileRecord&) { return printer_state().head_column(); }
uint8_t PrinterDevice::dev_get_width(const FileRecord& record) { return record.width(); }

// Changes the width that later OPENs start with. Records already open keep theirs, except the
// LPRINT record, which follows LPT1.
void PrinterDevice::dev_set_device_width(uint8_t width) {
    printer_state().set_default_width(width);
    if (m_printer == 0) m_table.printer_record().set_width(width);
}

void PrinterDevice::dev_put_char(const FileRecord& record, uint8_t character) {
    const bool lprint = is_printer_record(record);
    // LPRINT has no OPEN of its own, so its first character opens the printer, and HELD keeps the
    // handle for the characters after it. HELD is set last, so a failed open is tried again by the
    // next character.
    if (lprint && !record.has(file_flag::HELD)) {
        const auto handle = printer_dos_open();
        if (!handle) printer_error();
        record.set_handle(*handle);
        record.set_flag(file_flag::HELD, true);
    }
    if (record.has(file_flag::BINARY_DATA)) {
        send(record, character);
        move_head(character);
        return;
    }
    // LPRINT wraps at the printer's current default width, a record of the program at the width it
    // was given.
    put_in_line(record, character, lprint ? printer_state().default_width() : record.width());
}

// Sends one character under the line discipline and calls itself once more to wrap. The inner call
// cannot wrap again, because a carriage return is below FIRST_PRINTABLE.
void PrinterDevice::put_in_line(const FileRecord& record, uint8_t character, uint8_t width) {
    const PrinterState printer = printer_state();
    // Only the line feed of a line end in progress may be dropped. One printed on its own goes out
    // even right after a carriage return.
    const bool newline_line_feed = character == LINE_FEED && m_runtime.state().newline_in_progress() != 0;
    if (!(newline_line_feed && printer.return_just_sent())) send(record, character);
    // Set after the test above, which needs the character before this one. Any other character,
    // also a dropped line feed, clears it.
    printer.set_return_just_sent(character == CARRIAGE_RETURN);
    if (character == CARRIAGE_RETURN && !(record.mode() == OpenMode::Random && width == NO_WRAP))
        send(record, LINE_FEED);
    move_head(character);
    // At width 80 the 80th printable character brings the column from 79 to 80, so the line ends
    // at once and not when an 81st character arrives.
    if (character >= FIRST_PRINTABLE && width != NO_WRAP && printer.head_column() >= width)
        put_in_line(record, CARRIAGE_RETURN, width);
}

// Only printable characters, carriage return and backspace move the head. A backspace at column 0
// stays there, as the byte would otherwise turn to 255, and a column of 255 goes on to 0.
void PrinterDevice::move_head(uint8_t character) {
    const PrinterState printer = printer_state();
    const uint8_t column = printer.head_column();
    if (character >= FIRST_PRINTABLE)
        printer.set_head_column(uint8_t(column + 1));
    else if (character == CARRIAGE_RETURN)
        printer.set_head_column(0);
    else if (character == BACKSPACE && column != 0)
        printer.set_head_column(uint8_t(column - 1));
}

void PrinterDevice::send(const FileRecord& record, uint8_t character) {
    const auto written = m_runtime.dos().write(record.handle(), std::span(&character, 1));
    // DOS can report success with fewer bytes written than asked for, so the count is checked as
    // well.
    if (!written || written.value() != 1) printer_error();
}

// Opens the device by name and accepts it only after the checks below. Each refusal closes the
// handle first, so a failed attempt leaves none open.
std::optional<uint16_t> PrinterDevice::printer_dos_open() {
    auto& dos = m_runtime.dos();
    const auto opened = dos.open(printer_name(m_printer), uint8_t(platform::FileAccess::Write));
    if (!opened) return std::nullopt;
    const uint16_t handle = opened.value();
    const auto refuse = [&]() -> std::optional<uint16_t> {
        (void)dos.close_handle(handle);
        return std::nullopt;
    };
    const auto information = dos.handle_information(handle);
    // DOS may open a disk file by this name when there is no such device, and the device bit tells
    // the two apart.
    if (!information || !(information.value() & info::CHARACTER_DEVICE)) return refuse();
    // The binary bit stops DOS from acting on control characters such as Ctrl-Z in the output. The
    // mask clears the high byte, which DOS wants as zero in this call.
    if (!dos.set_device_information(handle, uint16_t((information.value() | info::BINARY) & 0x00FF))) return refuse();
    // Asked before the port test, because a redirected printer works without a parallel port in
    // this machine.
    if (dos_version_major(m_runtime) >= FIRST_DOS_WITH_NETWORK && network_printer(handle)) return handle;
    // The BIOS keeps one port address word for each printer, so LPT3's is 4 bytes on. Zero means
    // that no port was found.
    const uint16_t port = m_runtime.memory().read16(platform::BIOS_DATA_SEGMENT,
                                                    uint16_t(platform::BiosDataArea::PARALLEL_PORTS + 2 * m_printer));
    if (port == 0) return refuse();
    return handle;
}

// The carry flag is tested first, since DX holds an answer only when DOS accepted the call.
bool PrinterDevice::network_printer(uint16_t handle) {
    platform::Registers regs;
    regs.ax() = IOCTL_HANDLE_REMOTE;
    regs.bx() = handle;
    m_runtime.dos().dispatch(regs);
    return !(regs.flags & platform::flag::CF) && (regs.dx() & REMOTE) != 0;
}

// Stores the device error before raising, as raise_error does not come back. Callers rely on that
// and use the handle after the call without another test.
void PrinterDevice::printer_error() {
    core::record_device_error(m_runtime.state(), PRINTER_ERROR_WORD, printer_name(m_printer));
    core::raise_error(m_runtime, error::DEVICE_UNAVAILABLE);
}

Printers::Printers(core::Runtime& runtime, FileTable& table)
    : m_runtime(runtime), m_table(table), m_devices{{{runtime, table, 0}, {runtime, table, 1}, {runtime, table, 2}}} {}

void Printers::device_init() {
    for (const PrinterDevice& device : m_devices) {
        const PrinterState printer = device.printer_state();
        printer.set_default_width(PRINTER_START_WIDTH);
        printer.set_head_column(0);
        printer.set_return_just_sent(false);
    }
    const FileRecord record = m_table.printer_record();
    record.set_mode(OpenMode::Output);
    record.set_handle(0);
    record.set_device(DeviceCode::Lpt1);
    record.set_width(PRINTER_START_WIDTH);
    // This also clears HELD, so the first LPRINT opens the printer.
    record.set_flags(0);
}

int16_t Printers::lpos(int16_t printer) {
    if (printer < 0 || printer > PRINTER_COUNT) core::raise_error(m_runtime, error::ILLEGAL_FUNCTION_CALL);
    // The stored column counts from 0 and LPOS from 1, so a head at the left margin gives 1.
    // Arguments 0 and 1 both pick the first device.
    return int16_t(m_devices[size_t(printer == 0 ? 0 : printer - 1)].printer_state().head_column() + 1);
}

void Printers::width_lprint(int16_t width) {
    // The range is checked before the narrowing to a byte: 256 would turn into 0, and at width 0
    // each printable character would end its line.
    if (width < 1 || width > 255) core::raise_error(m_runtime, error::ILLEGAL_FUNCTION_CALL);
    m_devices[0].dev_set_device_width(uint8_t(width));
}

// Goes through the LPRINT record, so an echo may open the printer, and it moves the same head
// column as LPRINT.
void Printers::printer_echo(uint8_t prefix, uint8_t code) {
    const FileRecord record = m_table.printer_record();
    if (prefix != 0) m_devices[0].dev_put_char(record, prefix);
    m_devices[0].dev_put_char(record, code);
}

// The bound routines keep a pointer to this object, which must therefore live as long as they can
// be called.
void Printers::bind_routines() {
    using platform::far_routine;
    m_runtime.bind(abi::routine::LPOS, far_routine([this](int16_t printer) -> int16_t { return lpos(printer); }));
    m_runtime.bind(abi::routine::WIDTH_LPRINT, far_routine([this](int16_t width) { width_lprint(width); }));
}

}  // namespace basrun::files
