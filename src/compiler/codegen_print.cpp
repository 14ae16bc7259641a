// PRINT and WRITE: one run-time call per item, chosen by the item's type and the separator that
// follows it; TAB and SPC are calls of their own between items.

#include "compiler/builtins.h"
#include "compiler/codegen_internal.h"

namespace basrun::compiler {

namespace {

namespace routine = abi::routine;

uint16_t item_routine(TypeKind kind, PrintSeparator separator) {
    const auto& routines = abi::PRINT_ITEM_ROUTINES[kind == TypeKind::String ? 4 : int(kind) - int(TypeKind::Integer)];
    switch (separator) {
        case PrintSeparator::Comma: return routines.comma;
        case PrintSeparator::Semicolon: return routines.semicolon;
        case PrintSeparator::None: break;
    }
    return routines.end;
}

// TAB(n) or SPC(n) as a PRINT item.
const NameReference* print_control(const Expression& expression) {
    const auto* reference = std::get_if<NameReference>(&expression.node);
    if (!reference || reference->resolution != Resolution::BuiltinCall) return nullptr;
    return builtin(reference->builtin).result == ResultKind::PrintControl ? reference : nullptr;
}

}  // namespace

void CodeGenerator::print_item(const Expression* item, PrintSeparator separator) {
    if (!item) {
        // A separator without a value, or the end of a statement after TAB or SPC: an empty
        // string carries it.
        push_literal("");
        m_module.call_routine(item_routine(TypeKind::String, separator));
        return;
    }
    if (const auto* control = print_control(*item)) {
        call_builtin_routine(*control);
        if (separator != PrintSeparator::Semicolon) print_item(nullptr, separator);
        return;
    }
    value(*item);
    TypeKind kind = item->type.kind;
    if (kind == TypeKind::FixedString) kind = TypeKind::String;
    if (!is_numeric(item->type) && kind != TypeKind::String) return not_supported(item->position, "this PRINT item");
    // SINGLE and DOUBLE travel by value on the word stack.
    if (kind == TypeKind::Single) m_a.fsts_stk();
    if (kind == TypeKind::Double) m_a.fstd_stk();
    m_module.call_routine(item_routine(kind, separator));
}

void CodeGenerator::generate(const Statement&, const PrintStatement& print) {
    if (print.file) {
        value(*print.file);
        m_module.call_routine(routine::PRINT_FILE_START);
    }
    if (print.printer) m_module.call_routine(routine::LPRINT_START);
    if (print.items.empty()) return print_item(nullptr, PrintSeparator::None);
    if (print.using_format) {
        value(*print.using_format);
        m_module.call_routine(routine::PRINT_USING_START);
    }
    for (const auto& item : print.items) {
        // Between PRINT USING items a comma only separates, as a semicolon does: the format
        // alone places the items.
        const bool only_separates = print.using_format && item.separator == PrintSeparator::Comma;
        const auto* control = item.value ? print_control(*item.value) : nullptr;
        if (print.using_format && control && item.separator == PrintSeparator::None) {
            // The line end after a closing TAB or SPC is no item for the format: the statement
            // ends first, and the empty string that carries the line end is printed plainly.
            call_builtin_routine(*control);
            m_module.call_routine(routine::INPUT_STATEMENT_END);
            print_item(nullptr, PrintSeparator::None);
            continue;
        }
        print_item(item.value.get(), only_separates ? PrintSeparator::Semicolon : item.separator);
    }
    // The file stays current until its statement ends.
    if (print.using_format || print.file || print.printer) end_open_statement(print.items);
}

void CodeGenerator::generate(const Statement&, const WriteStatement& write) {
    if (write.file) {
        value(*write.file);
        m_module.call_routine(routine::PRINT_FILE_START);
    }
    if (write.items.empty()) return print_item(nullptr, PrintSeparator::None);
    m_module.call_routine(routine::WRITE_START);
    for (const auto& item : write.items) print_item(item.value.get(), item.separator);
    end_open_statement(write.items);
}

// A statement with a start that leaves the line open has no END item to end it: the input
// statement end, which ends a PRINT too, clears what the start set.
void CodeGenerator::end_open_statement(const std::vector<PrintItem>& items) {
    if (items.back().separator != PrintSeparator::None) m_module.call_routine(routine::INPUT_STATEMENT_END);
}

}  // namespace basrun::compiler
