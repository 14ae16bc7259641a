// The screen-area statements: VIEW PRINT, VIEW and WINDOW, each one routine call with its
// corners and flags as words, or the routine of its form without arguments.

#include "abi/routines.h"
#include "compiler/codegen_internal.h"

namespace basrun::compiler {

namespace {

namespace routine = abi::routine;

}  // namespace

// Pushes x before y and `from` before `to`, so (1,2)-(30,40) goes as 1, 2, 30, 40; both
// coordinates of each corner must be non-null.
void CodeGenerator::pass_corners(const Coordinate& from, const Coordinate& to, ArgumentKind kind) {
    for (const Coordinate* corner : {&from, &to}) {
        pass_argument(*corner->x, kind);
        pass_argument(*corner->y, kind);
    }
}

// The placeholder is a single push, so it stands in only for kinds that take one word, such as
// Integer.
void CodeGenerator::pass_or_omit(const ExpressionPointer& value, ArgumentKind kind) {
    if (value)
        pass_argument(*value, kind);
    else
        m_a.push(OMITTED_ARGUMENT);
}

void CodeGenerator::generate(const Statement&, const ViewStatement& view) {
    if (view.kind == ViewKind::Print) {
        // With neither bound given, two omitted words still go to the same routine.
        pass_or_omit(view.top, ArgumentKind::Integer);
        pass_or_omit(view.bottom, ArgumentKind::Integer);
        m_module.call_routine(routine::VIEW_PRINT);
        return;
    }
    // One missing corner is enough to take this path, and fill, border and the screen flag are
    // then not evaluated.
    if (!view.from || !view.to) {
        m_module.call_routine(routine::VIEW_DEFAULT);
        return;
    }
    pass_corners(*view.from, *view.to, ArgumentKind::Integer);
    pass_or_omit(view.fill, ArgumentKind::Integer);
    pass_or_omit(view.border, ArgumentKind::Integer);
    m_a.push(view.screen ? 1 : 0);
    m_module.call_routine(routine::VIEW);
}

void CodeGenerator::generate(const Statement&, const WindowStatement& window) {
    if (!window.from || !window.to) {
        m_module.call_routine(routine::WINDOW_DEFAULT);
        return;
    }
    // Single rather than VIEW's Integer, so fractional corners such as 0.5 keep their fraction.
    pass_corners(*window.from, *window.to, ArgumentKind::Single);
    m_a.push(window.screen ? 1 : 0);
    m_module.call_routine(routine::WINDOW);
}

}  // namespace basrun::compiler
