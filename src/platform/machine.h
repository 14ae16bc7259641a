#pragma once
// One emulated PC: memory, port bus, clock, interrupt controller, timer, CPU, BIOS and DOS,
// wired together. A machine owns all of its state, so a process may hold many of them (tests,
// a SHELLed child program).

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/bios/bios_config.h"
#include "platform/clock.h"
#include "platform/devices/video/display_config.h"
#include "platform/dos/standard_handles.h"
#include "platform/memory.h"
#include "platform/real_time_pacer.h"

namespace basrun::platform {

class Cpu;
class NativeTable;
class PortBus;
class Scheduler;
class InterruptController;
class IntervalTimer;
class SystemControlPort;
class Bios;
class KeyboardBios;
class ParallelPort;
class PrinterBios;
class PrinterSink;
class KeyboardController;
class KeyTypist;
class DosKernel;
class ProgramLoader;
class VideoAdapter;
class VideoBios;
class WorkMeter;

// Speeds of period machines for MachineConfig::cpu_speed, in instructions per second.
struct CpuSpeedPreset {
    const char* name;
    uint64_t instructions_per_second;
};
inline constexpr CpuSpeedPreset CPU_SPEED_PRESETS[] = {
    {"xt", 400'000}, {"at", 1'500'000}, {"386", 8 * TIMER_INPUT_HZ},  // the deterministic machine's own speed
};

struct MachineConfig {
    ClockMode clock_mode = ClockMode::Deterministic;
    // Instructions executed per timer input clock: the speed of the emulated CPU in virtual time,
    // in deterministic mode.
    uint32_t instructions_per_clock = 8;
    // In real time: 0 runs the CPU as fast as the host allows, with the clock following host
    // time alone; otherwise the CPU is held to this many instructions per second.
    uint64_t cpu_speed = 0;
    // The host's monotonic clock and sleep for real time; empty: the host's own.
    RealTimePacer::HostClock host_clock;
    RealTimePacer::HostSleep host_sleep;
    uint16_t conventional_memory_kb = 640;
    uint8_t dos_major = 5;
    uint8_t dos_minor = 0;
    bool math_coprocessor = true;
    CalendarTime power_on = BiosConfig{}.power_on;  // the calendar clock when the machine starts
    // Where DOS console output goes (CON); nothing is written when empty.
    std::function<void(std::span<const uint8_t>)> console_output;
    // What stands behind DOS handles 0-2: CON unless the host redirects them.
    StandardHandles standard_handles;
    // CON's keys, the next one if available now. Empty: CON reads the emulated keyboard through
    // the BIOS, and its reads wait for keys as DOS's do.
    ConsoleKeyboard console_keyboard;
    // The display adapter, its memory and the monitor: VGA with an analog colour monitor.
    DisplayConfig display;
    // The parallel ports of LPT1-LPT3, as the BIOS data area lists them (0: none), and what
    // stands on each one's cable (null: nothing, so printing to it times out).
    std::array<uint16_t, 3> parallel_ports = {0x378, 0x278, 0x3BC};
    std::array<std::shared_ptr<PrinterSink>, 3> printers;
};

enum class StopReason {
    Exited,            // the program terminated through DOS
    Fault,             // the machine could not go on (invalid instruction, dead halt)
    InstructionLimit,  // the caller's instruction budget ran out
    NoMoreKeys,        // the program waits for a key that nothing can type any more
    StopRequested,     // the host asked the run to stop (a signal)
    InternalError,     // a host exception escaped the emulation: a bug of basrun's own
};

struct RunOutcome {
    StopReason reason;
    int exit_code = 0;
    std::string message;
};

class Machine {
public:
    Machine();
    explicit Machine(const MachineConfig& config);
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    Memory& memory() { return m_memory; }
    PortBus& ports() { return *m_ports; }
    Scheduler& scheduler() { return *m_scheduler; }
    NativeTable& natives() { return *m_natives; }
    Cpu& cpu() { return *m_cpu; }
    InterruptController& pic() { return *m_pic; }
    IntervalTimer& pit() { return *m_pit; }
    SystemControlPort& system_control() { return *m_system_control; }
    KeyboardController& keyboard() { return *m_keyboard; }
    KeyTypist& typist() { return *m_typist; }
    Bios& bios() { return *m_bios; }
    KeyboardBios& keyboard_bios() { return *m_keyboard_bios; }
    PrinterBios& printer_bios() { return *m_printer_bios; }
    // The port of LPT1-LPT3 by number (0 = LPT1); null where the machine has none.
    ParallelPort* parallel_port(int printer) { return m_parallel_ports.at(size_t(printer)).get(); }
    DosKernel& dos() { return *m_dos; }
    ProgramLoader& loader() { return *m_loader; }
    VideoAdapter& video() { return *m_video; }
    VideoBios& video_bios() { return *m_video_bios; }
    // Where native code charges the bulk work it does for the program.
    WorkMeter& work_meter() { return *m_work_meter; }
    const MachineConfig& config() const { return m_config; }

    // Runs until the program exits, the machine faults, or `instruction_limit` instructions
    // have run (0: no limit). Never throws: a host exception that escapes the emulation ends
    // the run as an internal error, its message "internal error: " and what it said.
    RunOutcome run(uint64_t instruction_limit = 0);
    // A run stops between two slices once `request` holds a value other than 0 (a signal
    // handler sets it); the flag outlives the machine's runs.
    void watch_stop_request(const std::atomic<int>& request) { m_stop_request = &request; }

    uint64_t instructions_executed() const;

    // Lets time pass while native code waits for something outside the CPU (a key, the music
    // queue): device events up to the next one, at most a millisecond of virtual time, with
    // the hardware interrupts they raise serviced, and in real time the clock held to the
    // host's.
    void idle();
    // Whether waiting can bring anything from the host: only in real time; a deterministic run
    // has all its input scripted.
    bool waits_for_host() const { return m_config.clock_mode == ClockMode::RealTime; }
    // The wait of everything that waits for a key (INT 16h, DOS console input, the run-time's
    // keyboard reader): idle() with interrupts enabled for its length, as the BIOS enables them
    // while it waits. Throws KeyboardExhausted, which ends the run with StopReason::NoMoreKeys,
    // when no key can come: the typist has nothing left to type and no terminal is attached.
    void wait_for_key();

private:
    // idle() with interrupts enabled for its length, as a BIOS that waits enables them.
    void wait_with_interrupts();
    // What makes virtual time pass while the CPU runs.
    enum class Pace {
        Instructions,  // deterministic: a fixed cost per instruction, never waiting for the host
        Throttled,     // real time at cpu_speed: a cost per instruction, held to the host clock
        HostTime,      // real time at full speed: the host clock alone
    };
    uint64_t slice_budget(Clocks now, Clocks deadline) const;
    void charge(uint64_t instructions);
    void keep_real_time();

    MachineConfig m_config;
    Memory m_memory;
    std::unique_ptr<PortBus> m_ports;
    std::unique_ptr<Scheduler> m_scheduler;
    std::unique_ptr<NativeTable> m_natives;
    std::unique_ptr<Cpu> m_cpu;
    std::unique_ptr<WorkMeter> m_work_meter;
    std::unique_ptr<InterruptController> m_pic;
    std::unique_ptr<IntervalTimer> m_pit;
    std::unique_ptr<SystemControlPort> m_system_control;
    std::unique_ptr<KeyboardController> m_keyboard;
    std::unique_ptr<Bios> m_bios;
    std::unique_ptr<KeyboardBios> m_keyboard_bios;
    std::array<std::unique_ptr<ParallelPort>, 3> m_parallel_ports;
    std::unique_ptr<PrinterBios> m_printer_bios;
    std::unique_ptr<KeyTypist> m_typist;
    std::unique_ptr<VideoAdapter> m_video;
    std::unique_ptr<VideoBios> m_video_bios;
    std::unique_ptr<DosKernel> m_dos;
    std::unique_ptr<ProgramLoader> m_loader;
    std::unique_ptr<RealTimePacer> m_pacer;
    Pace m_pace = Pace::Instructions;
    // Instructions run but not yet turned into clocks; when throttled, in instructions times
    // timer input clocks, so that any speed converts without rounding.
    uint64_t m_uncharged_instructions = 0;
    const std::atomic<int>* m_stop_request = nullptr;
    bool stop_requested() const { return m_stop_request != nullptr && m_stop_request->load() != 0; }
    // Unwinds a run from wherever it is when the host asked it to stop.
    struct RunStopped {};
};

}  // namespace basrun::platform
