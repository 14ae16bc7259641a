/*
 * Builds an emulated PC from its devices, BIOS and DOS, then drives it in short slices. Each turn
 * of run() picks the nearer of the next device event and a millisecond, gives the CPU an
 * instruction budget for that stretch, turns what it ran into virtual time and lets the pacer
 * compare that time with the host's. Native code that has to wait goes through idle() instead,
 * which moves the same clock and services interrupts itself. Program exit, stop requests and
 * faults travel as exceptions, so they can leave nested native code, and run() turns them into a
 * RunOutcome.
 */
#include "platform/machine.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/bios/bios.h"
#include "platform/bios/keyboard_bios.h"
#include "platform/bios/printer_bios.h"
#include "platform/bios/video_bios.h"
#include "platform/cpu/cpu.h"
#include "platform/cpu/traps.h"
#include "platform/devices/keyboard8042.h"
#include "platform/devices/parallel_port.h"
#include "platform/devices/pic8259.h"
#include "platform/devices/pit8253.h"
#include "platform/devices/ppi8255.h"
#include "platform/devices/video/video_adapter.h"
#include "platform/dos/dos_kernel.h"
#include "platform/key_typist.h"
#include "platform/loader/program_loader.h"
#include "platform/ports.h"
#include "platform/real_time_pacer.h"
#include "platform/work_meter.h"

namespace basrun::platform {

namespace {

// The longest stretch of virtual time the CPU runs without the machine looking up: short
// enough for real-time pacing to stay smooth.
constexpr Clocks MAX_SLICE = clocks_from_ms(1);
// At full speed the CPU runs this many instructions between looks at the host clock: well
// under a millisecond on any host, and a clock read is cheap beside them.
constexpr uint64_t HOST_TIME_SLICE = 20'000;
// Ctrl-Break leaves this all-zero word in the BIOS buffer; read() turns it into CTRL_C.
constexpr uint16_t NO_KEY_AT_ALL = 0x0000;
constexpr uint8_t CTRL_C = 0x03;

// CON's keyboard as DOS's console driver reads it, through the BIOS: an extended key is two
// bytes, 00h and then its scan code; Ctrl-Break reads as Ctrl-C. Looking for a key leaves it in
// the BIOS buffer.
class BiosConsoleKeyboard {
public:
    explicit BiosConsoleKeyboard(KeyboardBios& bios) : m_bios(bios) {}
    // A scan code still held counts as input even when the BIOS buffer is empty, because the
    // second half of an extended key has yet to be delivered.
    bool ready() { return m_scan_code_next || m_bios.peek_key(KeyFunctions::Standard); }
    std::optional<uint8_t> read() {
        // The held second byte goes out before the buffer is looked at again, and the exchange
        // clears it so that it is delivered once.
        if (m_scan_code_next) return std::exchange(m_scan_code_next, std::nullopt);
        const std::optional<uint16_t> key = m_bios.peek_key(KeyFunctions::Standard);
        if (!key) return std::nullopt;
        m_bios.buffer().drop();
        // This test has to precede the extended-key test below: the word's low byte is 0 as well,
        // and it would otherwise come out as two zero bytes.
        if (*key == NO_KEY_AT_ALL) return CTRL_C;
        const uint8_t character = uint8_t(*key);
        // The low byte is the character and the high byte the scan code. F1 arrives as 3B00h, so
        // this call returns 00h and the next one 3Bh.
        if (character == 0) m_scan_code_next = uint8_t(*key >> 8);
        return character;
    }

private:
    KeyboardBios& m_bios;
    // Set between the two reads of an extended key, empty otherwise.
    std::optional<uint8_t> m_scan_code_next;
};

}  // namespace

// Out of line: Clang 14 leaves the std::function constructors of a default configuration built
// at the caller unemitted, and the link fails.
Machine::Machine() : Machine(MachineConfig{}) {}

// The order of construction matters: each part takes references to parts made before it, so moving
// a line up can dereference a null pointer. The BIOS comes before the keyboard, printer and video
// services that use its data and code areas, and DOS comes after the keyboard BIOS that feeds CON.
Machine::Machine(const MachineConfig& config)
    : m_config(config),
      m_ports(std::make_unique<PortBus>()),
      m_scheduler(std::make_unique<Scheduler>()),
      m_natives(std::make_unique<NativeTable>()) {
    // charge() divides by this value, so a configured 0 becomes 1.
    m_config.instructions_per_clock = std::max<uint32_t>(1, m_config.instructions_per_clock);
    m_cpu = std::make_unique<Cpu>(m_memory, *m_natives);
    m_work_meter = std::make_unique<WorkMeter>(*m_cpu);
    // The callback reaches the CPU through this machine, so the CPU must exist before the
    // controller can raise anything, and the machine must stay at one address, which the deleted
    // copy operations ensure.
    m_pic = std::make_unique<InterruptController>([this] { m_cpu->notify_interrupt_pending(); });
    m_cpu->set_interrupt_source(m_pic.get());
    m_cpu->set_port_bus(m_ports.get());
    m_pit = std::make_unique<IntervalTimer>(*m_scheduler, *m_pic);
    m_system_control = std::make_unique<SystemControlPort>(*m_pit);
    m_pic->register_ports(*m_ports);
    m_pit->register_ports(*m_ports);
    m_system_control->register_ports(*m_ports);
    m_keyboard = std::make_unique<KeyboardController>(*m_scheduler, *m_pic);
    m_keyboard->register_ports(*m_ports);

    BiosConfig bios_config;
    bios_config.memory_kb = m_config.conventional_memory_kb;
    bios_config.math_coprocessor = m_config.math_coprocessor;
    bios_config.power_on = m_config.power_on;
    bios_config.parallel_ports = m_config.parallel_ports;
    bios_config.initial_video_mode =
        is_monochrome_display(m_config.display) ? InitialVideoMode::Monochrome80x25 : InitialVideoMode::Colour80x25;
    m_bios = std::make_unique<Bios>(m_memory, *m_natives, *m_pic, *m_scheduler, bios_config);
    m_bios->install();
    m_keyboard_bios = std::make_unique<KeyboardBios>(m_bios->data_area(), *m_pic);
    m_keyboard_bios->install(m_bios->code_area(), m_memory);
    m_keyboard_bios->set_key_wait([this] { wait_for_key(); });
    m_typist = std::make_unique<KeyTypist>(*m_scheduler, *m_keyboard, m_keyboard_bios->buffer());
    for (size_t printer = 0; printer < m_parallel_ports.size(); ++printer) {
        const uint16_t base = m_config.parallel_ports[printer];
        // A base of 0 leaves the pointer null, which is how parallel_port() reports a missing
        // port.
        if (base == 0) continue;
        m_parallel_ports[printer] = std::make_unique<ParallelPort>(base, *m_scheduler, *m_pic);
        m_parallel_ports[printer]->register_ports(*m_ports);
        m_parallel_ports[printer]->attach(m_config.printers[printer]);
    }
    m_printer_bios = std::make_unique<PrinterBios>(m_bios->data_area(), *m_ports, *m_scheduler);
    m_printer_bios->install(m_bios->code_area(), m_memory);
    // Printer waits do not go through wait_for_key(): a printer can become ready without any key,
    // so an exhausted typist must not end the run here.
    m_printer_bios->set_wait([this] { wait_with_interrupts(); });

    m_video = make_video_adapter(m_config.display, *m_scheduler);
    m_video->attach(m_memory, *m_ports);
    m_video_bios = std::make_unique<VideoBios>(m_memory, *m_ports, m_bios->data_area(), m_config.display);
    m_video_bios->install(m_bios->code_area());
    m_video_bios->set_work_meter(m_work_meter.get());

    DosConfig dos_config;
    dos_config.version_major = m_config.dos_major;
    dos_config.version_minor = m_config.dos_minor;
    // DOS counts memory in 16-byte paragraphs, 64 to the kilobyte: 640 KB gives 40960, or segment
    // A000h.
    dos_config.memory_top = uint16_t(m_config.conventional_memory_kb * 64);
    dos_config.console_output = m_config.console_output;
    dos_config.standard_handles = m_config.standard_handles;
    dos_config.console_keyboard = m_config.console_keyboard;
    dos_config.boot_date = m_config.power_on;
    // Both callbacks below share this one object, because ready() has to see the scan code that
    // read() put aside. The shared pointer keeps it alive for as long as either callback exists.
    const auto bios_console = std::make_shared<BiosConsoleKeyboard>(*m_keyboard_bios);
    if (!dos_config.console_keyboard) dos_config.console_keyboard = [bios_console] { return bios_console->read(); };
    m_dos = std::make_unique<DosKernel>(m_memory, *m_natives, dos_config);
    m_dos->install();
    m_dos->set_cpu(m_cpu.get());
    m_dos->set_work_meter(m_work_meter.get());
    // With a keyboard supplied by the host, CON gets no wait callback; only the BIOS keyboard has
    // keys that can be waited for in virtual time.
    if (!m_config.console_keyboard) {
        m_dos->set_waiting_console_keyboard([this] { wait_for_key(); },
                                            [bios_console] { return bios_console->ready(); });
    }

    m_loader = std::make_unique<ProgramLoader>(m_memory, *m_dos);
    // The configured clock and sleep are used only as a pair; if either is empty, the host's own
    // pacer takes over.
    if (m_config.host_clock && m_config.host_sleep) {
        m_pacer = std::make_unique<RealTimePacer>(m_config.clock_mode, m_config.host_clock, m_config.host_sleep);
    } else {
        m_pacer = make_host_pacer(m_config.clock_mode);
    }
    // Deterministic mode wins over cpu_speed, which is looked at only in real time. Throttled is
    // therefore chosen only with a non-zero speed, and charge() can divide by it.
    m_pace = m_config.clock_mode == ClockMode::Deterministic ? Pace::Instructions
             : m_config.cpu_speed != 0                       ? Pace::Throttled
                                                             : Pace::HostTime;
}

// Defaulted here rather than in the header because the unique_ptr members need the complete
// classes to destroy them.
Machine::~Machine() = default;

uint64_t Machine::instructions_executed() const { return m_cpu->instructions_executed(); }

// Converts the clocks up to the deadline into instructions, the reverse of charge(), less the
// remainder that charge() carried over. The result is at least 1, so that the run loop always
// moves on.
uint64_t Machine::slice_budget(Clocks now, Clocks deadline) const {
    switch (m_pace) {
        case Pace::Instructions:
            // At 8 instructions per clock, a gap of 10 clocks with 3 instructions carried over
            // gives 80 - 3 = 77. Charging those 77 makes 80 again, exactly 10 clocks.
            return std::max<uint64_t>(1, (deadline - now) * m_config.instructions_per_clock - m_uncharged_instructions);
        case Pace::Throttled: {
            // Units are instructions times TIMER_INPUT_HZ, as in charge(). At a speed of 8 *
            // TIMER_INPUT_HZ, 10 clocks are worth 80 * TIMER_INPUT_HZ units, and dividing by
            // TIMER_INPUT_HZ gives 80 instructions if nothing was carried over.
            const uint64_t units = (deadline - now) * m_config.cpu_speed;
            // The difference below is unsigned and would wrap if the carried units exceeded the
            // gap.
            if (units <= m_uncharged_instructions) return 1;
            return std::max<uint64_t>(1, (units - m_uncharged_instructions) / TIMER_INPUT_HZ);
        }
        case Pace::HostTime: break;
    }
    return HOST_TIME_SLICE;
}

// Moves virtual time on by the cost of instructions already run. Whole clocks go to the scheduler
// and the remainder stays for the next call, so many short slices cost the same as one long slice.
void Machine::charge(uint64_t instructions) {
    switch (m_pace) {
        case Pace::Instructions: {
            m_uncharged_instructions += instructions;
            const Clocks clocks = m_uncharged_instructions / m_config.instructions_per_clock;
            m_uncharged_instructions %= m_config.instructions_per_clock;
            m_scheduler->advance_to(m_scheduler->now() + clocks);
            break;
        }
        case Pace::Throttled: {
            // Scaling before the division keeps the fraction exact. At a speed of 8 *
            // TIMER_INPUT_HZ, 100 instructions make 12 clocks and leave 4 * TIMER_INPUT_HZ units,
            // the worth of 4 instructions.
            m_uncharged_instructions += instructions * TIMER_INPUT_HZ;
            const Clocks clocks = m_uncharged_instructions / m_config.cpu_speed;
            m_uncharged_instructions %= m_config.cpu_speed;
            m_scheduler->advance_to(m_scheduler->now() + clocks);
            break;
        }
        case Pace::HostTime:
            // Compute costs no virtual time: the clock is where the host's says.
            m_scheduler->advance_to(m_pacer->host_time(m_scheduler->now()));
            break;
    }
}

void Machine::keep_real_time() {
    if (const Clocks lag = m_pacer->pace(m_scheduler->now()); lag > 0) {
        // The interpreter fell behind the host: let virtual time catch up so that TIMER and
        // the music keep their true speed.
        m_scheduler->advance_by(lag);
    }
}

void Machine::idle() {
    // A wait that would go on for ever (a key that never comes) ends the run too.
    if (stop_requested()) throw RunStopped{};
    const Clocks now = m_scheduler->now();
    // One call makes at most one step, to the next event or a millisecond on, whichever is nearer,
    // so callers repeat it until what they wait for has happened.
    m_scheduler->advance_to(std::min(m_scheduler->next_deadline(), now + MAX_SLICE));
    keep_real_time();
    // The run loop's CPU is not executing while native code waits, so the handlers are run from
    // here, one after another until no request is pending. With IF clear the requests are left
    // with the controller.
    if (m_cpu->regs().test(flag::IF)) {
        while (m_pic->interrupt_pending()) m_cpu->run_interrupt_nested(m_pic->acknowledge_interrupt());
    }
}

void Machine::wait_for_key() {
    // Checked before any time passes, so a program that waits for an impossible key ends instead
    // of idling for ever.
    if (!m_typist->may_type()) throw KeyboardExhausted{};
    wait_with_interrupts();
}

void Machine::wait_with_interrupts() {
    Registers& regs = m_cpu->regs();
    // A guard object rather than two plain assignments, because idle() can throw RunStopped and
    // the program's IF has to be put back on that path too.
    struct InterruptsEnabled {
        Registers& regs;
        bool before;
        explicit InterruptsEnabled(Registers& r) : regs(r), before(r.test(flag::IF)) { regs.set(flag::IF, true); }
        ~InterruptsEnabled() { regs.set(flag::IF, before); }
    } enabled(regs);
    idle();
}

RunOutcome Machine::run(uint64_t instruction_limit) {
    // The CPU's counter runs on across calls, so the limit is measured from its value at the start
    // of this one.
    const uint64_t first = m_cpu->instructions_executed();
    m_pacer->resynchronise(m_scheduler->now());
    try {
        for (;;) {
            const uint64_t executed = m_cpu->instructions_executed() - first;
            if (instruction_limit != 0 && executed >= instruction_limit)
                return {StopReason::InstructionLimit, 0, "instruction limit reached"};
            if (stop_requested()) throw RunStopped{};

            const Clocks now = m_scheduler->now();
            // The cap applies to halts as well: a long sleep is crossed in steps of at most a
            // millisecond, with the stop request and the host clock looked at between them.
            const Clocks deadline = std::min(m_scheduler->next_deadline(), now + MAX_SLICE);
            if (m_cpu->halted()) {
                // Hardware interrupts are what end a halt here, and with IF clear the CPU would
                // never accept one.
                if (!m_cpu->regs().test(flag::IF)) return {StopReason::Fault, 0, "halted with interrupts disabled"};
                if (m_scheduler->next_deadline() == NEVER)
                    return {StopReason::Fault, 0, "halted with nothing left to wake it"};
                // Nothing runs until the next device event: skip straight to it.
                m_uncharged_instructions = 0;
                m_scheduler->advance_to(deadline);
                keep_real_time();
                m_cpu->run(1);  // takes the interrupt that ends the halt, if one is pending
                continue;
            }

            uint64_t budget = slice_budget(now, deadline);
            // The check at the top of the loop guarantees that executed is below the limit, so the
            // subtraction cannot wrap and leaves at least 1.
            if (instruction_limit != 0) budget = std::min(budget, instruction_limit - executed);
            // The charge is for the count run() returns, not for the budget. It comes before the
            // pacing, which needs the clock to include this slice.
            charge(m_cpu->run(budget));
            keep_real_time();
        }
    } catch (const ProgramExit& exit) {
        return {StopReason::Exited, exit.code, {}};
    } catch (const RunStopped&) {
        return {StopReason::StopRequested, 0, "stopped"};
    } catch (const KeyboardExhausted&) {
        return {StopReason::NoMoreKeys, 0, "the program waits for a key that nothing can type"};
    } catch (const CpuFault& fault) {
        return {StopReason::Fault, 0, fault.what()};
    } catch (const NativeUnwind&) {
        return {StopReason::InternalError, 0, "internal error: an error escaped the run-time's native code"};
    } catch (const std::exception& error) {
        // This handler has to stay last: handlers are tried in order, and it would swallow any of
        // the types above that derive from std::exception.
        return {StopReason::InternalError, 0, std::string("internal error: ") + error.what()};
    }
}

}  // namespace basrun::platform
