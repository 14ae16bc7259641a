#include "compiler/codegen_internal.h"
#include "core/arrays.h"

namespace basrun::compiler {

using platform::Reg;

namespace {

namespace routine {
constexpr uint16_t DIM = 15;
constexpr uint16_t ERASE = 27;
constexpr uint16_t LBOUND = 105;
constexpr uint16_t REDIM = 173;
constexpr uint16_t UBOUND = 221;
constexpr uint16_t STRING_ASSIGN = 192;
constexpr uint16_t ELEMENT_ADDRESS = 246;
}  // namespace routine

constexpr uint16_t DESCRIPTOR_BYTES = core::ArrayDescriptor::DIMENSIONS_AT;
constexpr uint16_t BYTES_PER_DIMENSION = 4;
constexpr int64_t IMPLICIT_UPPER_BOUND = 10;

bool storable(Type type) { return is_numeric(type) || type.kind == TypeKind::String; }

}  // namespace

// Module-level arrays only; a procedure's own arrays are not supported yet.
void CodeGenerator::allocate_arrays() {
    for (size_t i = 0; i < m_program.symbols.size(); ++i) {
        const auto& symbol = m_program.symbols[i];
        if (symbol.kind != SymbolKind::Array || symbol.scope != 0 || symbol.dimensions <= 0 || !storable(symbol.type))
            continue;
        m_array_descriptors[int(i)] = uint16_t(m_variables_offset + m_variable_bytes);
        m_variable_bytes += DESCRIPTOR_BYTES + BYTES_PER_DIMENSION * size_t(symbol.dimensions);
    }
}

void CodeGenerator::call_dim(int symbol, uint16_t routine, const std::function<void()>& push_bounds, int dimensions) {
    const auto& array = m_program.symbols[size_t(symbol)];
    uint8_t flags = array.type.kind == TypeKind::String ? core::array_flag::STRING : core::array_flag::FAR;
    if (!array.is_dynamic) flags |= core::array_flag::STATIC;
    push_bounds();
    m_a.push(size_of(array.type));
    m_a.push(uint16_t(uint16_t(dimensions) | uint16_t(flags) << 8));
    m_a.push(m_array_descriptors.at(symbol));
    m_module.call_routine(routine);
}

// Static arrays (constant bounds, implicit arrays) exist from the start of the program. An
// array used without DIM has no bounds in its symbol: OPTION BASE to 10.
void CodeGenerator::dimension_static_arrays() {
    int16_t option_base = 0;
    for (const auto& statement : m_program.body)
        if (const auto* base = std::get_if<OptionBase>(&statement.node)) option_base = int16_t(base->base);
    for (const auto& [symbol, descriptor] : m_array_descriptors) {
        const auto& array = m_program.symbols[size_t(symbol)];
        if (array.is_dynamic) continue;
        std::vector<ArrayBound> bounds = array.bounds;
        if (bounds.empty()) bounds.assign(size_t(array.dimensions), ArrayBound{option_base, IMPLICIT_UPPER_BOUND});
        if (bounds.size() != size_t(array.dimensions)) continue;
        call_dim(
            symbol, routine::DIM,
            [&] {
                for (const auto& bound : bounds) m_a.push(uint16_t(bound.upper)).push(uint16_t(bound.lower));
            },
            array.dimensions);
    }
}

void CodeGenerator::dimension(const DeclaredName& name, DimKind kind) {
    if (!m_array_descriptors.contains(name.symbol)) return not_supported(name.position, "this array");
    const auto& array = m_program.symbols[size_t(name.symbol)];
    if (!array.is_dynamic) return;
    call_dim(
        name.symbol, kind == DimKind::Redim ? routine::REDIM : routine::DIM,
        [&] {
            for (const auto& bound : name.bounds) {
                value(*bound.upper);
                value(*bound.lower);
            }
        },
        int(name.bounds.size()));
}

void CodeGenerator::generate(const Statement&, const EraseStatement& erase) {
    for (const auto& name : erase.names) {
        if (!m_array_descriptors.contains(name.symbol)) {
            not_supported(name.position, "ERASE of this array");
            continue;
        }
        m_a.push(m_array_descriptors.at(name.symbol));
        m_module.call_routine(routine::ERASE);
    }
}

bool CodeGenerator::is_array_element(const Expression& expression) const {
    const auto* reference = std::get_if<NameReference>(&expression.node);
    return reference && reference->resolution == Resolution::ArrayElement && reference->fields.empty() &&
           m_array_descriptors.contains(reference->symbol);
}

// Leaves DX:AX = the element's far address.
void CodeGenerator::element_address(const NameReference& reference) {
    m_a.push(m_array_descriptors.at(reference.symbol));
    for (const auto& subscript : reference.arguments) value(*subscript);
    m_a.movi(Reg::CX, uint16_t(reference.arguments.size()));
    m_module.call_routine(routine::ELEMENT_ADDRESS);
}

void CodeGenerator::load_element(const Expression& expression, const NameReference& reference) {
    element_address(reference);
    // A string element is a descriptor in the data segment: its offset is its value.
    if (expression.type.kind == TypeKind::String) {
        m_a.pushr(Reg::AX);
        return;
    }
    m_a.pushr(Reg::DX).pushr(Reg::AX);
    switch (expression.type.kind) {
    case TypeKind::Integer: m_a.ld16_far(); break;
    case TypeKind::Long: m_a.ld32_far(); break;
    case TypeKind::Single: m_a.flds_far(); break;
    default: m_a.fldd_far(); break;
    }
}

void CodeGenerator::assign_element(const NameReference& reference, Type type, const std::function<void()>& emit_value) {
    if (type.kind == TypeKind::String) {
        emit_value();
        element_address(reference);
        m_a.pushr(Reg::AX);
        m_module.call_routine(routine::STRING_ASSIGN);
        return;
    }
    element_address(reference);
    m_a.pushr(Reg::DX).pushr(Reg::AX);
    emit_value();
    switch (type.kind) {
    case TypeKind::Integer: m_a.st16_far(); break;
    case TypeKind::Long: m_a.st32_far(); break;
    case TypeKind::Single: m_a.fsts_far(); break;
    default: m_a.fstd_far(); break;
    }
}

void CodeGenerator::array_bound_for(const Expression& expression, const NameReference& reference, std::string_view name) {
    array_bound(expression, reference, name == "LBOUND" ? routine::LBOUND : routine::UBOUND);
}

void CodeGenerator::array_bound(const Expression& expression, const NameReference& reference, uint16_t routine) {
    const auto* array = std::get_if<NameReference>(&reference.arguments.at(0)->node);
    if (!array || !m_array_descriptors.contains(array->symbol)) return not_supported(expression.position, "this array");
    m_a.push(m_array_descriptors.at(array->symbol));
    if (reference.arguments.size() > 1) value(*reference.arguments[1]);
    else m_a.push(1);
    m_module.call_routine(routine);
    m_a.pushr(Reg::AX);
}

}  // namespace basrun::compiler
