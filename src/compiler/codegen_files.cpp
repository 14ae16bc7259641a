// OPEN, CLOSE and WIDTH of files and devices.

#include "compiler/codegen_internal.h"

namespace basrun::compiler {

using platform::Reg;

namespace {

namespace routine = abi::routine;
using enum ArgumentKind;

// LEN= left out: -1. The full form's mode word follows as a constant.
constexpr RoutineArguments OPEN_FULL = {String, Integer, optional(Integer)};
constexpr RoutineArguments OPEN_SHORT = {String, Integer, String, optional(Integer)};
constexpr RoutineArguments FILE_AND_WIDTH = {Integer, Integer};
constexpr RoutineArguments DEVICE_AND_WIDTH = {String, Integer};
constexpr RoutineArguments PRINTER_WIDTH = {Integer};

}  // namespace

void CodeGenerator::generate(const Statement&, const OpenStatement& open) {
    if (open.short_mode) {
        pass_arguments(std::vector<const Expression*>{open.short_mode.get(), open.file.get(), open.name.get(),
                                                      open.record_length.get()},
                       OPEN_SHORT);
        m_module.call_routine(routine::OPEN_SHORT);
        return;
    }
    pass_arguments(std::vector<const Expression*>{open.name.get(), open.file.get(), open.record_length.get()},
                   OPEN_FULL);
    m_a.push(open.mode_word);
    m_module.call_routine(routine::OPEN);
}

// The numbers as a run of words after their count, which CX holds too.
void CodeGenerator::generate(const Statement&, const CloseStatement& close) {
    const auto count = uint16_t(close.files.size());
    m_a.push(count);
    for (const auto& file : close.files) value(*file);
    m_a.movi(Reg::CX, count);
    m_module.call_routine(routine::CLOSE);
}

void CodeGenerator::generate(const Statement&, const WidthStatement& width) {
    if (width.printer) {
        pass_arguments(std::vector<const Expression*>{width.width.get()}, PRINTER_WIDTH);
        m_module.call_routine(routine::WIDTH_LPRINT);
        return;
    }
    pass_arguments(std::vector<const Expression*>{width.target.get(), width.width.get()},
                   width.file ? FILE_AND_WIDTH : DEVICE_AND_WIDTH);
    m_module.call_routine(width.file ? routine::WIDTH_FILE : routine::WIDTH_DEVICE);
}

}  // namespace basrun::compiler
