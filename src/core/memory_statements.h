#pragma once
// DEF SEG, PEEK and POKE: the program's direct window on memory through def_seg.

namespace basrun::core {

class Runtime;

class MemoryStatements {
public:
    explicit MemoryStatements(Runtime& runtime) : m_runtime(runtime) {}
    void bind_routines();

private:
    Runtime& m_runtime;
};

}  // namespace basrun::core
