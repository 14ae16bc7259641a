#pragma once
// The patch trap (interrupt 3Fh). Compiled code calls a routine first through a stub of its
// own, the trap interrupt followed by the routine number:
//
//   CALLF stub  ->  stub: INT 3Fh, number (one byte for 0-253, or FFh and number - 254)
//
// The trap looks the number up in the EntryTable, writes the routine's address into the
// 4-byte operand of the 5-byte CALLF that reached it, and goes back to that CALLF, which now
// calls the routine directly. Every call site is resolved once.

#include "platform/memory.h"

namespace basrun::platform {
class Cpu;
}

namespace basrun::core {

class Runtime;

class PatchTrap {
public:
    explicit PatchTrap(Runtime& runtime) : m_runtime(runtime) {}
    void bind_routines();
    void install();
    void remove();
    bool installed() const { return m_installed; }

private:
    void trap(platform::Cpu& cpu);

    Runtime& m_runtime;
    platform::FarAddress m_handler;
    bool m_installed = false;
};

}  // namespace basrun::core
