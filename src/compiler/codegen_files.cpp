// OPEN, CLOSE and WIDTH of files and devices; GET, PUT, FIELD, LOCK and UNLOCK of records.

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

// GET and PUT by their form: [put][a record number given][a variable given].
constexpr uint16_t RECORD_ROUTINES[2][2][2] = {
    {{routine::GET_FILE, routine::GET_FILE_VARIABLE}, {routine::GET_FILE_AT, routine::GET_FILE_AT_VARIABLE}},
    {{routine::PUT_FILE, routine::PUT_FILE_VARIABLE}, {routine::PUT_FILE_AT, routine::PUT_FILE_AT_VARIABLE}},
};

// LOCK's flags word (files/records.h).
constexpr uint16_t LOCK_UNLOCK = 0x0001;
constexpr uint16_t LOCK_RANGE = 0x0002;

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

// The variable goes as the size of its storage and its far address; a variable-length string
// as size 0 and its descriptor's far address.
void CodeGenerator::generate(const Statement& statement, const RecordStatement& record) {
    std::optional<Slot> slot;
    if (record.variable) {
        slot = slot_of(*record.variable);
        if (!slot) return not_supported(statement.position, "this GET or PUT variable");
    }
    value(*record.file);
    if (record.position) value(*record.position);
    if (slot) {
        m_a.push(slot->type.kind == TypeKind::String ? uint16_t(0) : size_of(slot->type));
        push_far_address(*slot);
    }
    m_module.call_routine(RECORD_ROUTINES[record.put][record.position != nullptr][slot.has_value()]);
}

// FIELD start with the file, then an item per width and variable, given the descriptor's near
// address (string arrays keep their descriptors in the data segment).
void CodeGenerator::generate(const Statement& statement, const FieldStatement& field) {
    std::vector<Slot> variables;
    for (const auto& item : field.items) {
        auto slot = slot_of(*item.variable);
        if (!slot) return not_supported(statement.position, "this FIELD variable");
        variables.push_back(*slot);
    }
    value(*field.file);
    m_module.call_routine(routine::FIELD_START);
    for (size_t index = 0; index < field.items.size(); ++index) {
        value(*field.items[index].width);
        push_offset(variables[index]);
        m_module.call_routine(routine::FIELD_ITEM);
    }
}

// r alone locks r TO r, and TO r2 alone 1 TO r2; the record number is computed once.
void CodeGenerator::generate(const Statement&, const LockStatement& lock) {
    value(*lock.file);
    m_a.push(uint16_t((lock.unlock ? LOCK_UNLOCK : 0) | (lock.range ? LOCK_RANGE : 0)));
    if (!lock.range) {
        m_a.pushl(0).pushl(0);
    } else if (!lock.last) {
        const Location first = allocate(LONG_TYPE);
        assign(LONG_TYPE, first, [&] { value(*lock.first); });
        load(LONG_TYPE, first);
        load(LONG_TYPE, first);
    } else {
        if (lock.first)
            value(*lock.first);
        else
            m_a.pushl(1);
        value(*lock.last);
    }
    m_module.call_routine(routine::LOCK);
}

}  // namespace basrun::compiler
