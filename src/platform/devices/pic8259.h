#pragma once
// The AT's pair of 8259A programmable interrupt controllers.
//
//   port  dir  meaning
//   20h   W    ICW1 (bit 4 set) | OCW2 (bits 4-3 = 00) | OCW3 (bits 4-3 = 01)        master
//   20h   R    IRR or ISR, as the last OCW3 selected; the poll word after an OCW3 poll
//   21h   W    ICW2, ICW3, ICW4 during initialisation; OCW1 (interrupt mask) afterwards
//   21h   R    interrupt mask register
//   A0h   RW   as 20h, slave
//   A1h   RW   as 21h, slave
//
//   ICW1  bit 0 ICW4 follows, bit 1 single (no ICW3), bit 4 = 1
//   ICW2  bits 7-3 vector base
//   ICW4  bit 1 automatic EOI
//   OCW2  bits 7-5: 000 clear rotate in AEOI, 001 EOI, 011 specific EOI, 100 set rotate in
//         AEOI, 101 rotate on EOI, 110 set priority, 111 rotate on specific EOI; bits 2-0 level
//   OCW3  bits 6-5: 11 set / 10 clear special mask; bit 2 poll; bits 1-0: 10 IRR, 11 ISR
//
// The slave's output is wired to master line 2. After POST the BIOS has programmed the master
// to vectors 08h-0Fh and the slave to 70h-77h, with only lines 0 (timer), 1 (keyboard) and 2
// (cascade) unmasked; a machine starts in that state. Priorities are fully nested: line 0
// highest, the slave's lines 8-15 between 1 and 3, unless a program rotates them.
//
// Request lines are edge-triggered. A rising edge latches the request in IRR, and it stays
// latched until acknowledged even if the line drops first, so a device may deliver an
// interrupt as a pulse (raise then lower).

#include <array>
#include <cstdint>
#include <functional>

#include "platform/cpu/cpu.h"
#include "platform/ports.h"

namespace basrun::platform {

enum class PicChip : uint8_t { Master, Slave };

constexpr uint16_t PIC_MASTER_COMMAND_PORT = 0x20;
constexpr uint16_t PIC_MASTER_DATA_PORT = 0x21;
constexpr uint16_t PIC_SLAVE_COMMAND_PORT = 0xA0;
constexpr uint16_t PIC_SLAVE_DATA_PORT = 0xA1;
constexpr uint8_t PIC_MASTER_VECTOR_BASE = 0x08;
constexpr uint8_t PIC_SLAVE_VECTOR_BASE = 0x70;
constexpr uint8_t PIC_CASCADE_LINE = 2;
constexpr int PIC_IRQ_COUNT = 16;
constexpr uint8_t PIC_NON_SPECIFIC_EOI = 0x20;
constexpr uint8_t PIC_SPECIFIC_EOI = 0x60;

class InterruptController final : public InterruptSource {
public:
    // Called whenever the answer of interrupt_pending() may have changed.
    using Notify = std::function<void()>;

    explicit InterruptController(Notify notify = {});
    void set_notify(Notify notify) { m_notify = std::move(notify); }
    void register_ports(PortBus& bus);

    // Lines 0-7 are the master's, 8-15 the slave's.
    void raise_irq(int irq);
    void lower_irq(int irq);

    bool interrupt_pending() const override;
    uint8_t acknowledge_interrupt() override;

    uint8_t read_port(uint16_t port);
    void write_port(uint16_t port, uint8_t value);

    // The same as writing the OCW2, for native interrupt handlers.
    void end_of_interrupt(PicChip chip);
    void specific_end_of_interrupt(PicChip chip, uint8_t level);

    // Register contents as a program would read them (IRR includes the slave's cascade request).
    uint8_t request_register(PicChip chip) const;
    uint8_t in_service_register(PicChip chip) const { return chip_state(chip).in_service; }
    uint8_t mask_register(PicChip chip) const { return chip_state(chip).mask; }
    uint8_t vector_base(PicChip chip) const { return chip_state(chip).vector_base; }

private:
    static constexpr int NONE = -1;
    enum class InitStep : uint8_t { Ready, ExpectIcw2, ExpectIcw3, ExpectIcw4 };
    enum class Rotation : uint8_t { Keep, MakeLowest };

    struct Chip {
        uint8_t requests = 0;
        uint8_t in_service = 0;
        uint8_t mask = 0xFF;
        uint8_t line_levels = 0;
        uint8_t vector_base = 0;
        uint8_t lowest_priority = 7;  // rotation moves it; fixed priority keeps it at 7
        InitStep init_step = InitStep::Ready;
        bool expects_icw4 = false;
        bool single = false;
        bool auto_eoi = false;
        bool rotate_in_auto_eoi = false;
        bool special_mask = false;
        bool read_in_service = false;
        bool poll_requested = false;

        // The level the chip would signal now, given extra requests on its lines.
        int highest_request(uint8_t extra_requests) const;
        int highest_in_service() const;
        void accept(int level);
        void clear_in_service(int level, Rotation rotation);
    };

    Chip& chip_state(PicChip chip) { return m_chips[static_cast<int>(chip)]; }
    const Chip& chip_state(PicChip chip) const { return m_chips[static_cast<int>(chip)]; }
    static PicChip chip_for_port(uint16_t port);
    uint8_t cascade_requests() const;
    int master_request() const;

    void write_command(Chip& chip, uint8_t value);
    void write_data(Chip& chip, uint8_t value);
    void write_icw1(Chip& chip, uint8_t value);
    void write_ocw2(Chip& chip, uint8_t value);
    void write_ocw3(Chip& chip, uint8_t value);
    uint8_t poll(Chip& chip);
    void changed();

    std::array<Chip, 2> m_chips;
    Notify m_notify;
};

}  // namespace basrun::platform
