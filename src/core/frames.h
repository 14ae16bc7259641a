#pragma once
// BASIC frames on the stack, GOSUB and RETURN, ON n GOTO and ON n GOSUB. abi/frame_layout.h
// shows a frame.

#include <cstdint>
#include <vector>

#include "abi/frame_layout.h"
#include "core/runtime_state.h"

namespace basrun::platform {
class Cpu;
}

namespace basrun::core {

class Runtime;

class BasicFrame {
public:
    BasicFrame(Memory& memory, uint16_t stack_segment, uint16_t address)
        : m_memory(memory), m_segment(stack_segment), m_address(address) {}

    uint16_t address() const { return m_address; }
    uint16_t saved_bp() const { return word(abi::frame::SAVED_BP); }
    uint16_t previous_frame() const { return word(abi::frame::PREVIOUS_FRAME); }
    uint16_t saved_si() const { return word(abi::frame::SAVED_SI); }
    uint16_t saved_di() const { return word(abi::frame::SAVED_DI); }
    uint16_t local_size() const { return word(abi::frame::LOCAL_SIZE); }
    uint16_t gosub_count() const { return word(abi::frame::GOSUB_COUNT); }
    void set_gosub_count(uint16_t count) const { set_word(abi::frame::GOSUB_COUNT, count); }
    FarAddress return_address() const {
        return m_memory.read_far(m_segment, uint16_t(m_address + abi::frame::RETURN_ADDRESS));
    }
    // The lowest address the frame owns: its words, its local area and its GOSUB return points.
    uint16_t base() const { return uint16_t(m_address - abi::frame::RECORD_BYTES - local_size() - 2 * gosub_count()); }
    // The return point of the frame's first GOSUB (0 marks an event handler's frame).
    uint16_t first_gosub_return() const {
        return m_memory.read16(m_segment, uint16_t(m_address - abi::frame::RECORD_BYTES - local_size() - 2));
    }

private:
    uint16_t word(int delta) const { return m_memory.read16(m_segment, uint16_t(m_address + delta)); }
    void set_word(int delta, uint16_t v) const { m_memory.write16(m_segment, uint16_t(m_address + delta), v); }
    Memory& m_memory;
    uint16_t m_segment;
    uint16_t m_address;
};

// The far addresses the live part of the stack holds, packed (FarAddress::packed) and sorted:
// every pair of words (offset below segment) from `from` up to the current frame's base, and
// for each older frame from the arguments of the frame it called up to its own base. Those are
// the arguments of the calls in progress, elements passed by reference among them, and what
// the code of each frame has pushed and not used yet (the element an assignment waits to store
// into while a FUNCTION runs). Frame records and locals are left out. Any pair of words counts,
// so a pair may be named that nothing uses as an address, but no address is missed.
std::vector<uint32_t> far_references(const RuntimeState& state, uint16_t from);
// The same from the stack pointer up: what the routine running now and everything below it on
// the stack hold.
std::vector<uint32_t> far_references(Runtime& runtime);
// Whether one of `references` (far_references) has `segment` and an offset in [low, end).
bool refers_into(const std::vector<uint32_t>& references, uint16_t segment, uint16_t low, uint32_t end);

// The far return address of a routine's own call, taken off the stack.
FarAddress pop_far_return(platform::Cpu& cpu);
void jump_far(platform::Cpu& cpu, FarAddress to);

enum class StackCheck : uint8_t { Yes, No };
enum class ZeroLocals : uint8_t { Yes, No };

class Frames {
public:
    explicit Frames(Runtime& runtime) : m_runtime(runtime) {}
    void bind_routines();

    // Pushes a frame below the current stack pointer (whose top word is where the frame's far
    // return address ends) and makes it current. Raises 9007h before pushing anything when the
    // stack is too small.
    uint16_t enter(uint16_t local_size, StackCheck check, ZeroLocals zero);
    BasicFrame current() const;

private:
    // 9007h "Out of stack space" unless a frame with `local_size` fits below `sp`.
    void check_stack(uint16_t sp, uint16_t local_size) const;
    // ON n GOTO, ON n GOSUB, and the GOSUB and RETURN routines that count in the frame alone
    // (computed_jumps.cpp).
    void bind_computed_jumps();
    // Ends the innermost counted GOSUB: its count goes down (error 3 when there is none, the
    // count left at 0), and its return point comes off the stack below the far return address.
    uint16_t end_counted_gosub(platform::Cpu& cpu);

    Runtime& m_runtime;
};

}  // namespace basrun::core
