/*
 * Latches device requests and decides which one the CPU gets next, for a master and a slave chip.
 * raise_irq records a request, interrupt_pending reports whether one can be delivered, and
 * acknowledge_interrupt moves it into service and returns its vector. Without automatic EOI, the
 * level then holds back itself and lower priorities until an EOI arrives, through the command port
 * or end_of_interrupt. The slave's request to the master is never stored but worked out from the
 * slave's state on each query. changed() tells the owner to ask again after events that may alter
 * the answer.
 */
#include "platform/devices/pic8259.h"

#include <cassert>

namespace basrun::platform {

namespace {

constexpr uint8_t ICW1_FLAG = 0x10;
constexpr uint8_t ICW1_NEEDS_ICW4 = 0x01;
constexpr uint8_t ICW1_SINGLE = 0x02;
constexpr uint8_t ICW4_AUTO_EOI = 0x02;
constexpr uint8_t OCW3_FLAG = 0x08;
constexpr uint8_t OCW3_SET_SPECIAL_MASK_MODE = 0x40;
constexpr uint8_t OCW3_SPECIAL_MASK = 0x20;
constexpr uint8_t OCW3_POLL = 0x04;
constexpr uint8_t OCW3_READ_REGISTER = 0x02;
constexpr uint8_t OCW3_READ_IN_SERVICE = 0x01;
constexpr uint8_t OCW_LEVEL_MASK = 0x07;
constexpr uint8_t VECTOR_BASE_MASK = 0xF8;
constexpr uint8_t POLL_INTERRUPT = 0x80;
constexpr uint8_t SPURIOUS_LEVEL = 7;
constexpr uint8_t POST_MASTER_MASK = 0xF8;  // timer, keyboard and cascade unmasked
constexpr uint8_t POST_SLAVE_MASK = 0xFF;

// OCW2 bits 7-5, in encoding order.
enum class Ocw2Command : uint8_t {
    ClearRotateInAutoEoi,
    NonSpecificEoi,
    NoOperation,
    SpecificEoi,
    SetRotateInAutoEoi,
    RotateOnNonSpecificEoi,
    SetPriority,
    RotateOnSpecificEoi,
};

constexpr uint8_t bit(int level) { return uint8_t(1u << level); }

}  // namespace

int InterruptController::Chip::highest_request(uint8_t extra_requests) const {
    const uint8_t candidates = uint8_t((requests | extra_requests) & ~mask);
    // In special mask mode a masked level in service no longer holds back the others.
    const uint8_t blocking = special_mask ? uint8_t(in_service & ~mask) : in_service;
    // Walks the levels from highest priority to lowest, starting just after lowest_priority: with
    // 7 the order is 0 to 7, with 2 it is 3 to 7 and then 0 to 2. The in-service test comes first,
    // so a level being served blocks its own next request as well as everything below it.
    for (int offset = 0; offset < 8; ++offset) {
        const int level = (lowest_priority + 1 + offset) & 7;
        if (blocking & bit(level)) return NONE;
        if (candidates & bit(level)) return level;
    }
    return NONE;
}

// Finds the level a non-specific EOI ends: the first in service in the current priority order,
// which after a rotation need not be the lowest number.
int InterruptController::Chip::highest_in_service() const {
    for (int offset = 0; offset < 8; ++offset) {
        const int level = (lowest_priority + 1 + offset) & 7;
        if (in_service & bit(level)) return level;
    }
    return NONE;
}

void InterruptController::Chip::accept(int level) {
    requests = uint8_t(requests & ~bit(level));
    if (!auto_eoi) {
        in_service = uint8_t(in_service | bit(level));
    } else if (rotate_in_auto_eoi) {
        lowest_priority = uint8_t(level);
    }
}

void InterruptController::Chip::clear_in_service(int level, Rotation rotation) {
    // NONE arrives when a non-specific EOI finds nothing in service; it must neither reach the
    // shift in bit() nor move the priorities.
    if (level == NONE) return;
    in_service = uint8_t(in_service & ~bit(level));
    if (rotation == Rotation::MakeLowest) lowest_priority = uint8_t(level);
}

InterruptController::InterruptController(Notify notify) : m_notify(std::move(notify)) {
    // init_step stays Ready, so a program's first write to a data port sets the mask without any
    // ICW sequence before it.
    Chip& master = chip_state(PicChip::Master);
    master.vector_base = PIC_MASTER_VECTOR_BASE;
    master.mask = POST_MASTER_MASK;
    Chip& slave = chip_state(PicChip::Slave);
    slave.vector_base = PIC_SLAVE_VECTOR_BASE;
    slave.mask = POST_SLAVE_MASK;
}

void InterruptController::register_ports(PortBus& bus) {
    for (uint16_t port : {PIC_MASTER_COMMAND_PORT, PIC_MASTER_DATA_PORT, PIC_SLAVE_COMMAND_PORT, PIC_SLAVE_DATA_PORT}) {
        bus.map_read8(port, [this](uint16_t p) { return read_port(p); });
        bus.map_write8(port, [this](uint16_t p, uint8_t value) { write_port(p, value); });
    }
}

void InterruptController::changed() {
    if (m_notify) m_notify();
}

// Bit 7 is set in A0h and A1h and clear in 20h and 21h.
PicChip InterruptController::chip_for_port(uint16_t port) { return (port & 0x80) ? PicChip::Slave : PicChip::Master; }

void InterruptController::raise_irq(int irq) {
    assert(irq >= 0 && irq < PIC_IRQ_COUNT);
    Chip& chip = chip_state(irq < 8 ? PicChip::Master : PicChip::Slave);
    const uint8_t line = bit(irq & 7);
    // Only a rising edge latches. Without this test, a device holding its line high and raising it
    // again would get a second interrupt after the first was acknowledged.
    if (chip.line_levels & line) return;
    chip.line_levels = uint8_t(chip.line_levels | line);
    chip.requests = uint8_t(chip.requests | line);
    changed();
}

void InterruptController::lower_irq(int irq) {
    assert(irq >= 0 && irq < PIC_IRQ_COUNT);
    Chip& chip = chip_state(irq < 8 ? PicChip::Master : PicChip::Slave);
    // The latched request stays, so the answer of interrupt_pending() cannot change and there is
    // nothing to notify.
    chip.line_levels = uint8_t(chip.line_levels & ~bit(irq & 7));
}

uint8_t InterruptController::cascade_requests() const {
    const Chip& master = chip_state(PicChip::Master);
    if (master.single) return 0;
    // The slave applies its own mask and in-service levels first, so it asks the master only for
    // something it could deliver. While level 2 is in service on the master, no further slave
    // request gets through, not even one of higher priority on the slave.
    return chip_state(PicChip::Slave).highest_request(0) != NONE ? bit(PIC_CASCADE_LINE) : 0;
}

int InterruptController::master_request() const {
    return chip_state(PicChip::Master).highest_request(cascade_requests());
}

uint8_t InterruptController::request_register(PicChip chip) const {
    const uint8_t cascade = chip == PicChip::Master ? cascade_requests() : 0;
    return uint8_t(chip_state(chip).requests | cascade);
}

bool InterruptController::interrupt_pending() const { return master_request() != NONE; }

uint8_t InterruptController::acknowledge_interrupt() {
    Chip& master = chip_state(PicChip::Master);
    const int level = master_request();
    // The request may have gone since the CPU was told of it, for instance through a mask write.
    // Level 7's vector is returned, 0Fh with the base set at start, but nothing goes into service.
    if (level == NONE) return uint8_t(master.vector_base + SPURIOUS_LEVEL);
    uint8_t vector = uint8_t(master.vector_base + level);
    // IRQ 8 reaches the master as level 2, but its vector comes from the slave: 70h + 0. Without
    // automatic EOI both chips now have a level in service, so each needs its own EOI.
    if (level == PIC_CASCADE_LINE && !master.single) {
        Chip& slave = chip_state(PicChip::Slave);
        const int slave_level = slave.highest_request(0);
        assert(slave_level != NONE);
        slave.accept(slave_level);
        vector = uint8_t(slave.vector_base + slave_level);
    }
    master.accept(level);
    // With automatic EOI nothing stays in service, so another request may be ready at once.
    if (interrupt_pending()) changed();
    return vector;
}

uint8_t InterruptController::read_port(uint16_t port) {
    const PicChip which = chip_for_port(port);
    Chip& chip = chip_state(which);
    if (port & 1) return chip.mask;
    // A pending poll takes precedence over the register selected by OCW3, for one read only.
    if (chip.poll_requested) return poll(chip);
    return chip.read_in_service ? chip.in_service : request_register(which);
}

// The poll command answers on the data bus instead of with an interrupt acknowledge cycle.
uint8_t InterruptController::poll(Chip& chip) {
    chip.poll_requested = false;
    const uint8_t extra = &chip == &chip_state(PicChip::Master) ? cascade_requests() : 0;
    const int level = chip.highest_request(extra);
    if (level == NONE) return 0;
    // Polling accepts the level as an acknowledge would, so it needs an EOI unless that is
    // automatic. Level 3 reads as 83h, no request as 00h. A cascade request polled from the master
    // gives level 2 and leaves the slave untouched; the slave has to be polled for its own level.
    chip.accept(level);
    changed();
    return uint8_t(POLL_INTERRUPT | level);
}

void InterruptController::write_port(uint16_t port, uint8_t value) {
    Chip& chip = chip_state(chip_for_port(port));
    if (port & 1) {
        write_data(chip, value);
    } else {
        write_command(chip, value);
    }
}

void InterruptController::write_command(Chip& chip, uint8_t value) {
    // Bit 4 is tested first because an ICW1 may also have bit 3 set, which would otherwise look
    // like an OCW3.
    if (value & ICW1_FLAG) {
        write_icw1(chip, value);
    } else if (value & OCW3_FLAG) {
        write_ocw3(chip, value);
    } else {
        write_ocw2(chip, value);
    }
    changed();
}

// Restarts the chip's initialisation with every line unmasked. line_levels is kept, so a line that
// is high throughout must fall and rise again before it requests; the vector base also stands
// until ICW2 arrives.
void InterruptController::write_icw1(Chip& chip, uint8_t value) {
    chip.requests = 0;
    chip.in_service = 0;
    chip.mask = 0;
    chip.lowest_priority = 7;
    chip.special_mask = false;
    chip.read_in_service = false;
    chip.poll_requested = false;
    chip.auto_eoi = false;
    chip.rotate_in_auto_eoi = false;
    chip.expects_icw4 = (value & ICW1_NEEDS_ICW4) != 0;
    chip.single = (value & ICW1_SINGLE) != 0;
    chip.init_step = InitStep::ExpectIcw2;
}

void InterruptController::write_data(Chip& chip, uint8_t value) {
    // Each write uses up one step. After ICW1 = 11h the chip takes ICW2, ICW3 and ICW4 in turn,
    // and the write after those is a mask; after 12h only ICW2 is expected.
    switch (chip.init_step) {
        case InitStep::ExpectIcw2:
            chip.vector_base = uint8_t(value & VECTOR_BASE_MASK);
            chip.init_step = !chip.single        ? InitStep::ExpectIcw3
                             : chip.expects_icw4 ? InitStep::ExpectIcw4
                                                 : InitStep::Ready;
            return;
        case InitStep::ExpectIcw3:
            // The cascade wiring of an AT is fixed; the slave identity adds nothing to model.
            chip.init_step = chip.expects_icw4 ? InitStep::ExpectIcw4 : InitStep::Ready;
            return;
        case InitStep::ExpectIcw4:
            chip.auto_eoi = (value & ICW4_AUTO_EOI) != 0;
            chip.init_step = InitStep::Ready;
            return;
        case InitStep::Ready:
            chip.mask = value;
            // Masking leaves latched requests in place, so clearing a mask bit can make an old
            // request deliverable at once.
            changed();
            return;
    }
}

void InterruptController::write_ocw2(Chip& chip, uint8_t value) {
    const int level = value & OCW_LEVEL_MASK;
    // The top three bits index the enum, so its order must not change: 65h gives 3, SpecificEoi,
    // with level 5.
    switch (static_cast<Ocw2Command>(value >> 5)) {
        case Ocw2Command::ClearRotateInAutoEoi: chip.rotate_in_auto_eoi = false; break;
        case Ocw2Command::SetRotateInAutoEoi: chip.rotate_in_auto_eoi = true; break;
        case Ocw2Command::NonSpecificEoi: chip.clear_in_service(chip.highest_in_service(), Rotation::Keep); break;
        case Ocw2Command::RotateOnNonSpecificEoi:
            chip.clear_in_service(chip.highest_in_service(), Rotation::MakeLowest);
            break;
        case Ocw2Command::SpecificEoi: chip.clear_in_service(level, Rotation::Keep); break;
        case Ocw2Command::RotateOnSpecificEoi: chip.clear_in_service(level, Rotation::MakeLowest); break;
        // The level named becomes the lowest priority, so naming 3 makes 4 the highest.
        case Ocw2Command::SetPriority: chip.lowest_priority = uint8_t(level); break;
        case Ocw2Command::NoOperation: break;
    }
}

void InterruptController::write_ocw3(Chip& chip, uint8_t value) {
    // Bits 6 and 1 say whether their neighbours count; when clear, the special mask mode and the
    // register selection keep their settings. Poll has no such guard, so an OCW3 without it
    // withdraws a poll not yet read.
    if (value & OCW3_SET_SPECIAL_MASK_MODE) chip.special_mask = (value & OCW3_SPECIAL_MASK) != 0;
    chip.poll_requested = (value & OCW3_POLL) != 0;
    if (value & OCW3_READ_REGISTER) chip.read_in_service = (value & OCW3_READ_IN_SERVICE) != 0;
}

// Going through write_command also runs changed(), which announces requests the finished level was
// holding back.
void InterruptController::end_of_interrupt(PicChip chip) { write_command(chip_state(chip), PIC_NON_SPECIFIC_EOI); }

void InterruptController::specific_end_of_interrupt(PicChip chip, uint8_t level) {
    // A larger level would spill into the command bits of the OCW2.
    assert(level < 8);
    write_command(chip_state(chip), uint8_t(PIC_SPECIFIC_EOI | level));
}

}  // namespace basrun::platform
