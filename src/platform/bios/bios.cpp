/*
 * Prepares the BIOS's part of memory and points the interrupt table at native handlers. install
 * fills the data area, writes the identification bytes, sets the tick count and finally writes the
 * vectors. From then on a timer interrupt passes through interrupt_08h to the user hook and back,
 * and the controller is acknowledged last.
 */
#include "platform/bios/bios.h"

#include <string>
#include <string_view>

#include "platform/cpu/cpu.h"
#include "platform/devices/pic8259.h"

namespace basrun::platform {

namespace {

constexpr uint16_t VECTOR_COUNT = 256;
constexpr int SLAVE_FIRST_IRQ = 8;

uint8_t irq_vector(int irq) {
    return irq < SLAVE_FIRST_IRQ ? uint8_t(PIC_MASTER_VECTOR_BASE + irq)
                                 : uint8_t(PIC_SLAVE_VECTOR_BASE + irq - SLAVE_FIRST_IRQ);
}

}  // namespace

Bios::Bios(Memory& memory, NativeTable& natives, InterruptController& pic, const Scheduler& scheduler,
           const BiosConfig& config)
    : m_memory(memory),
      m_pic(pic),
      m_config(config),
      m_code_area(memory, natives, BIOS_SEGMENT, BIOS_NATIVE_AREA_BEGIN, BIOS_NATIVE_AREA_END),
      m_data_area(memory),
      m_clock(scheduler, config.power_on),
      m_time_of_day(m_data_area, m_clock) {}

void Bios::install() {
    // The time-of-day service is built on the data area, so the area is filled before power_on
    // sets the tick count.
    m_data_area.initialise(m_config);
    write_rom_identification();
    m_time_of_day.power_on();
    install_vectors();
}

void Bios::write_rom_identification() {
    const std::string_view date = BIOS_DATE;
    for (size_t index = 0; index < date.size(); ++index) {
        m_memory.write8(BIOS_SEGMENT, uint16_t(BIOS_DATE_OFFSET + index), uint8_t(date[index]));
    }
    m_memory.write8(BIOS_SEGMENT, BIOS_MODEL_OFFSET, BIOS_MODEL_AT);
}

// The table starts at 0000:0000 with four bytes per vector, so vector 1Ah lies at offset 0068h.
void Bios::set_vector(uint8_t vector, FarAddress handler) { m_memory.write_far(0x0000, uint16_t(vector * 4), handler); }

void Bios::install_vectors() {
    const FarAddress iret = m_code_area.bind_interrupt("bios default iret", [](Cpu&) {});
    // Every vector gets the default first, and the handlers bound below replace it. The counter is
    // 16 bits wide because an 8-bit one would wrap before reaching 256.
    for (uint16_t vector = 0; vector < VECTOR_COUNT; ++vector) set_vector(uint8_t(vector), iret);

    // Unexpected hardware interrupts must still be acknowledged, or their level and every
    // lower one would stay blocked in the controller.
    for (int irq = 1; irq < PIC_IRQ_COUNT; ++irq) {
        // The cascade line only carries the slave's requests and keeps the plain default. The loop
        // starts at 1 because IRQ 0 gets the timer handler.
        if (irq == PIC_CASCADE_LINE) continue;
        set_vector(irq_vector(irq), m_code_area.bind_interrupt("bios default irq " + std::to_string(irq),
                                                               [this, irq](Cpu&) { acknowledge_irq(irq); }));
    }

    set_vector(TIMER_INTERRUPT,
               m_code_area.bind_interrupt("int 08h timer tick", [this](Cpu& cpu) { interrupt_08h(cpu); }));
    set_vector(EQUIPMENT_INTERRUPT,
               m_code_area.bind_interrupt("int 11h equipment", [this](Cpu& cpu) { interrupt_11h(cpu.regs()); }));
    set_vector(MEMORY_SIZE_INTERRUPT,
               m_code_area.bind_interrupt("int 12h memory size", [this](Cpu& cpu) { interrupt_12h(cpu.regs()); }));
    set_vector(TIME_OF_DAY_INTERRUPT, m_code_area.bind_interrupt("int 1Ah time of day", [this](Cpu& cpu) {
        m_time_of_day.interrupt_1ah(cpu.regs());
    }));
}

void Bios::acknowledge_irq(int irq) {
    if (irq >= SLAVE_FIRST_IRQ) {
        m_pic.specific_end_of_interrupt(PicChip::Slave, uint8_t(irq - SLAVE_FIRST_IRQ));
        m_pic.specific_end_of_interrupt(PicChip::Master, PIC_CASCADE_LINE);
    } else {
        m_pic.specific_end_of_interrupt(PicChip::Master, uint8_t(irq));
    }
}

void Bios::interrupt_08h(Cpu& cpu) {
    m_time_of_day.timer_tick();
    // The hook runs to its end inside this handler, after the tick is counted, so it finds the new
    // count. The acknowledge follows it, so that unless the hook sends one itself, the master
    // holds back the next tick meanwhile.
    cpu.run_interrupt_nested(USER_TIMER_INTERRUPT);
    m_pic.end_of_interrupt(PicChip::Master);
}

}  // namespace basrun::platform
