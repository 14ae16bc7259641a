#pragma once
// Native code: C++ handlers reached from emulated code.
//
// A native stub in emulated memory is the NATIVE instruction followed by its handler number.
// Far calls, INT n, jumps through the interrupt vector table and chains to a previous handler
// all reach C++ through such a stub, exactly as they would reach bytecode.
//
//   routine stub:    NATIVE id          the handler itself returns (see native_call.h)
//   interrupt stub:  NATIVE id ; IRET   the handler only does the work

#include <concepts>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/memory.h"

namespace basrun::platform {

class Cpu;

// Any callable taking a Cpu&. A call is one indirect call into the callable's own code, with
// no allocation; copies share the callable.
class NativeHandler {
public:
    NativeHandler() = default;
    template <typename Callable>
    requires(!std::same_as<std::decay_t<Callable>, NativeHandler> && std::invocable<std::decay_t<Callable>&, Cpu&>)
        NativeHandler(Callable&& callable)
        : m_callable(std::make_shared<std::decay_t<Callable>>(std::forward<Callable>(callable))),
          m_invoke([](void* object, Cpu& cpu) { (*static_cast<std::decay_t<Callable>*>(object))(cpu); }) {}

    void operator()(Cpu& cpu) const { m_invoke(m_callable.get(), cpu); }
    explicit operator bool() const { return m_invoke != &unset; }

private:
    [[noreturn]] static void unset(void*, Cpu&);

    std::shared_ptr<void> m_callable;
    void (*m_invoke)(void*, Cpu&) = &unset;
};

// Handlers may bind further handlers while they run (a program loading another brings its
// run-time in), so entries never move once added.
class NativeTable {
public:
    uint16_t add(std::string name, NativeHandler handler);
    // Drops the handler, and whatever it holds, for good: its owner is going away. The number
    // stays taken; a stub that still reaches it ends in a CpuFault naming the routine. A
    // handler never retires itself while it runs.
    void retire(uint16_t id);
    const NativeHandler& handler(uint16_t id) const { return *m_handlers[id]; }
    const std::string& name(uint16_t id) const { return m_entries[id].name; }
    bool contains(uint16_t id) const { return id < m_handlers.size(); }
    size_t size() const { return m_handlers.size(); }

private:
    struct Entry {
        std::string name;
        NativeHandler handler;
    };
    std::deque<Entry> m_entries;
    // The same handlers by number for the interpreter's lookup, which a deque makes slow.
    std::vector<const NativeHandler*> m_handlers;
};

// Writes native stubs into a range of a segment that its owner reserved for them.
class NativeCodeArea {
public:
    NativeCodeArea(Memory& memory, NativeTable& table, uint16_t segment, uint16_t begin, uint16_t end)
        : m_memory(memory), m_table(table), m_segment(segment), m_next(begin), m_end(end) {}
    NativeCodeArea(const NativeCodeArea&) = delete;
    NativeCodeArea& operator=(const NativeCodeArea&) = delete;

    // Each stub takes 3 bytes (a routine) or 4 (an interrupt service); running out of the
    // reserved range is a wiring error and throws std::logic_error.
    // A far routine: the handler is responsible for returning to its caller.
    FarAddress bind_routine(std::string name, NativeHandler handler);
    // An interrupt service: the stub returns with IRET after the handler.
    FarAddress bind_interrupt(std::string name, NativeHandler handler);
    uint16_t segment() const { return m_segment; }
    // Retires the handler of every stub the area wrote (NativeTable::retire).
    void retire_handlers();

private:
    enum class StubKind : uint8_t { Routine, Interrupt };
    FarAddress emit(std::string name, NativeHandler handler, StubKind kind);

    Memory& m_memory;
    NativeTable& m_table;
    uint16_t m_segment;
    uint16_t m_next;
    uint16_t m_end;
    std::vector<uint16_t> m_bound;
};

}  // namespace basrun::platform
