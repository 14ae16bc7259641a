// INPUT, LINE INPUT, READ, DATA, RESTORE, RANDOMIZE and the DATE$ and TIME$ statements.
//
// INPUT calls the run-time with the prompt and its InputTypeList, a constant in the data
// segment; when the line has been parsed, one assign_next_value per variable stores the values
// in order, and the input statement end closes the statement. READ is the same assignments with
// the DATA reader as their source. The module's DATA statements become its DataList, keyed by
// their order, so that RESTORE to a line number or a label both find the first DATA statement
// after it.

#include "abi/module_formats.h"
#include "compiler/codegen_internal.h"

namespace basrun::compiler {

namespace {

namespace routine = abi::routine;
namespace type_code = abi::type_code;
using platform::Reg;

uint8_t type_code_of(TypeKind kind) {
    switch (kind) {
        case TypeKind::Integer: return type_code::INTEGER;
        case TypeKind::Long: return type_code::LONG;
        case TypeKind::Single: return type_code::SINGLE;
        case TypeKind::Double: return type_code::DOUBLE;
        default: break;
    }
    return type_code::STRING;
}

uint16_t assign_routine(TypeKind kind) {
    switch (kind) {
        case TypeKind::Integer: return routine::ASSIGN_INTEGER;
        case TypeKind::Long: return routine::ASSIGN_LONG;
        case TypeKind::Single: return routine::ASSIGN_SINGLE;
        case TypeKind::Double: return routine::ASSIGN_DOUBLE;
        default: break;
    }
    return routine::ASSIGN_STRING;
}

void put_word(std::vector<uint8_t>& bytes, uint16_t word) {
    bytes.push_back(uint8_t(word));
    bytes.push_back(uint8_t(word >> 8));
}

}  // namespace

void CodeGenerator::collect_data(const Block& block) {
    for (const auto& statement : block) {
        if (const auto* label = std::get_if<LabelDefinition>(&statement.node))
            m_restore_keys[label->label] = uint16_t(m_data_texts.size() + 1);
        if (const auto* data = std::get_if<DataStatement>(&statement.node)) m_data_texts.push_back(data->text);
        for_each_nested_block(statement, [this](const Block& nested) { collect_data(nested); });
    }
}

// Per statement its key, its text and a zero byte; then one more key and the end byte.
std::vector<uint8_t> CodeGenerator::data_list() const {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < m_data_texts.size(); ++i) {
        put_word(bytes, uint16_t(i + 1));
        bytes.insert(bytes.end(), m_data_texts[i].begin(), m_data_texts[i].end());
        bytes.push_back(abi::data_list::STATEMENT_END);
    }
    put_word(bytes, uint16_t(m_data_texts.size() + 1));
    bytes.push_back(abi::data_list::LIST_END);
    return bytes;
}

void CodeGenerator::assign_next_value(const Slot& slot) {
    if (is_string(slot.type))
        push_operand(slot);
    else
        push_far_address(slot);
    m_module.call_routine(assign_routine(slot.type.kind));
}

void CodeGenerator::generate(const Statement& statement, const InputStatement& input) {
    std::vector<Slot> slots;
    for (const auto& target : input.targets) {
        auto slot = slot_of(*target);
        if (!slot) return not_supported(target->position, "INPUT into this target");
        slots.push_back(*slot);
    }
    if (slots.empty()) return not_supported(statement.position, "INPUT without variables");
    if (input.file) {
        value(*input.file);
        m_module.call_routine(routine::INPUT_FILE_START);
    }
    if (input.line) {
        push_literal(input.file ? "" : input.prompt.value_or(""));
        push_operand(slots.front());
        m_a.push(input.keep_line && !input.file ? abi::input_type_list::KEEP_LINE : 0);
        m_module.call_routine(routine::LINE_INPUT);
        return;
    }
    if (!input.file) {
        std::vector<uint8_t> list;
        put_word(list, uint16_t(slots.size() + 1));
        list.push_back(uint8_t((input.no_question ? abi::input_type_list::NO_QUESTION : 0) |
                               (input.keep_line ? abi::input_type_list::KEEP_LINE : 0)));
        for (const auto& slot : slots) list.push_back(type_code_of(slot.type.kind));
        push_literal(input.prompt.value_or(""));
        m_a.pushr(Reg::DS);
        push_constant_bytes(std::string(list.begin(), list.end()));
        m_module.call_routine(routine::INPUT);
    }
    for (const auto& slot : slots) assign_next_value(slot);
    m_module.call_routine(routine::INPUT_STATEMENT_END);
}

void CodeGenerator::generate(const Statement&, const ReadStatement& read) {
    for (const auto& target : read.targets) {
        const auto slot = slot_of(*target);
        if (!slot) return not_supported(target->position, "READ into this target");
        assign_next_value(*slot);
    }
}

void CodeGenerator::generate(const Statement&, const DataStatement&) {}

void CodeGenerator::generate(const Statement&, const RestoreStatement& restore) {
    if (!restore.target) {
        m_module.call_routine(routine::RESTORE);
        return;
    }
    const auto key = m_restore_keys.find(restore.target->label);
    m_a.push(key == m_restore_keys.end() ? uint16_t(m_data_texts.size() + 1) : key->second);
    m_module.call_routine(routine::RESTORE_LINE);
}

void CodeGenerator::generate(const Statement&, const RandomizeStatement& randomize) {
    if (randomize.seed) pass_argument(*randomize.seed, ArgumentKind::Double);
    m_module.call_routine(randomize.seed ? routine::RANDOMIZE : routine::RANDOMIZE_PROMPT);
}

void CodeGenerator::generate(const Statement&, const ClockAssignment& clock) {
    value(*clock.value);
    m_module.call_routine(clock.part == ClockPart::Date ? routine::DATE_STATEMENT : routine::TIME_STATEMENT);
}

}  // namespace basrun::compiler
