#pragma once
// The BIOS: native services on their interrupt vectors, the data area and the ROM's
// identification bytes.
//
//   F000:E000-F000:FEFF  native stubs of every BIOS service and default handler
//   F000:FFF5            BIOS date, 8 characters "mm/dd/yy"
//   F000:FFFE            model byte FCh: an AT
//
//   INT 08h  IRQ 0: counts a tick, calls INT 1Ch, sends EOI to the master controller
//   INT 11h  equipment word into AX
//   INT 12h  conventional memory size in KB into AX
//   INT 1Ah  time of day (see time_of_day.h)
//   INT 1Ch  user timer hook, called on every tick: IRET only until a program hooks it
//   IRQ 1-7 (09h-0Fh), IRQ 8-15 (70h-77h): EOI to the controllers, then IRET
//   every other vector: IRET
//
// Every service has a C++ API callable without a CPU; the interrupt shims only decode
// registers. Other BIOS parts (video, keyboard) bind their services in code_area().

#include <cstdint>

#include "platform/bios/bios_config.h"
#include "platform/bios/bios_data_area.h"
#include "platform/bios/real_time_clock.h"
#include "platform/bios/time_of_day.h"
#include "platform/clock.h"
#include "platform/cpu/native.h"
#include "platform/cpu/registers.h"
#include "platform/memory.h"

namespace basrun::platform {

class Cpu;
class InterruptController;

constexpr uint16_t BIOS_SEGMENT = 0xF000;
constexpr uint16_t BIOS_NATIVE_AREA_BEGIN = 0xE000;
constexpr uint16_t BIOS_NATIVE_AREA_END = 0xFF00;
constexpr uint16_t BIOS_DATE_OFFSET = 0xFFF5;
constexpr uint16_t BIOS_MODEL_OFFSET = 0xFFFE;
constexpr uint8_t BIOS_MODEL_AT = 0xFC;
constexpr char BIOS_DATE[] = "12/20/26";

constexpr uint8_t TIMER_INTERRUPT = 0x08;
constexpr uint8_t EQUIPMENT_INTERRUPT = 0x11;
constexpr uint8_t MEMORY_SIZE_INTERRUPT = 0x12;
constexpr uint8_t TIME_OF_DAY_INTERRUPT = 0x1A;
constexpr uint8_t USER_TIMER_INTERRUPT = 0x1C;

class Bios {
public:
    Bios(Memory& memory, NativeTable& natives, InterruptController& pic, const Scheduler& scheduler,
         const BiosConfig& config = {});
    Bios(const Bios&) = delete;
    Bios& operator=(const Bios&) = delete;

    // Leaves memory as POST would: data area, ROM identification, tick count from the
    // calendar clock, and all 256 interrupt vectors.
    void install();

    const BiosConfig& config() const { return m_config; }
    BiosDataArea& data_area() { return m_data_area; }
    RealTimeClock& real_time_clock() { return m_clock; }
    TimeOfDayServices& time_of_day() { return m_time_of_day; }
    NativeCodeArea& code_area() { return m_code_area; }

    uint16_t equipment() const { return m_data_area.equipment(); }
    uint16_t memory_size_kb() const { return m_data_area.memory_size_kb(); }

    // Interrupt shims.
    void interrupt_08h(Cpu& cpu);
    void interrupt_11h(Registers& regs) { regs.ax() = equipment(); }
    void interrupt_12h(Registers& regs) { regs.ax() = memory_size_kb(); }

private:
    void write_rom_identification();
    void install_vectors();
    void set_vector(uint8_t vector, FarAddress handler);
    void acknowledge_irq(int irq);

    Memory& m_memory;
    InterruptController& m_pic;
    BiosConfig m_config;
    NativeCodeArea m_code_area;
    BiosDataArea m_data_area;
    RealTimeClock m_clock;
    TimeOfDayServices m_time_of_day;
};

}  // namespace basrun::platform
