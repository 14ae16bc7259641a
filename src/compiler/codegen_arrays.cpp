/*
 * Emits the bytecode that dimensions, erases, reads and writes arrays. Run-time routines do the
 * work on an array's descriptor, whose address push_descriptor leaves on the stack. Static arrays
 * get their bounds from the symbol table in one pass, dynamic ones from the expressions in the
 * statement. Element access goes through a computed far address, except that strings use only its
 * offset. push_descriptor and the element functions expect a location to exist, so callers test
 * array_location_of or is_array_element first.
 */
#include "abi/array_descriptor.h"
#include "compiler/codegen_internal.h"

namespace basrun::compiler {

using platform::Reg;

namespace {

namespace routine = abi::routine;

}  // namespace

void CodeGenerator::push_descriptor(int symbol) { address(*array_location_of(symbol)); }

void CodeGenerator::call_dim(int symbol, uint16_t routine, const std::function<void()>& push_bounds, int dimensions) {
    const auto& array = m_program.symbols[size_t(symbol)];
    uint8_t flags = array.type.kind == TypeKind::String ? abi::array_flag::STRING : abi::array_flag::FAR;
    if (!array.is_dynamic) flags |= abi::array_flag::STATIC;
    push_bounds();
    m_a.push(size_of(array.type));
    // One word carries both: the dimension count in the low byte, the flags in the high byte. Two
    // dimensions with flags f give f * 256 + 2.
    m_a.push(uint16_t(uint16_t(dimensions) | uint16_t(flags) << 8));
    push_descriptor(symbol);
    m_module.call_routine(routine);
}

void CodeGenerator::dimension_with_bounds(int symbol) {
    const auto& array = m_program.symbols[size_t(symbol)];
    if (array.bounds.size() != size_t(array.dimensions)) return;
    call_dim(
        symbol, routine::DIM,
        [&] {
        // Upper goes before lower, as in dimension(): bounds 1 TO 5, 0 TO 9 push 5, 1, 9, 0.
        for (const auto& bound : array.bounds) m_a.push(uint16_t(bound.upper)).push(uint16_t(bound.lower));
        },
        array.dimensions);
}

// Static arrays (constant bounds, arrays used without DIM) exist from the start of the program.
void CodeGenerator::dimension_static_arrays() {
    for (const auto& [symbol, location] : m_storage.arrays)
        if (!m_program.symbols[size_t(symbol)].is_dynamic) dimension_with_bounds(symbol);
}

void CodeGenerator::dimension(const DeclaredName& name, DimKind kind) {
    if (!array_location_of(name.symbol)) return not_supported(name.position, "this array");
    const auto& array = m_program.symbols[size_t(name.symbol)];
    // dimension_static_arrays emits the call for a static array, so its DIM statement adds no
    // code.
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

void CodeGenerator::erase_array(int symbol) {
    push_descriptor(symbol);
    m_module.call_routine(routine::ERASE);
}

void CodeGenerator::generate(const Statement&, const EraseStatement& erase) {
    for (const auto& name : erase.names) {
        if (!array_location_of(name.symbol)) {
            not_supported(name.position, "ERASE of this array");
            // The remaining names are still compiled, so each unsupported one gets its own
            // message.
            continue;
        }
        erase_array(name.symbol);
    }
}

bool CodeGenerator::is_array_element(const Expression& expression) const {
    const auto* reference = std::get_if<NameReference>(&expression.node);
    return reference && reference->resolution == Resolution::ArrayElement &&
           reference->field_offsets.size() == reference->fields.size() && array_location_of(reference->symbol);
}

// Leaves DX:AX = the element's far address.
void CodeGenerator::element_address(const NameReference& reference) {
    push_descriptor(reference.symbol);
    // SWAP of two string elements fixes their subscripts beforehand. They are then loaded rather
    // than evaluated again, so no FUNCTION runs between the two descriptor pushes.
    if (const auto fixed = m_fixed_subscripts.find(&reference); fixed != m_fixed_subscripts.end())
        for (const auto& subscript : fixed->second) load(INTEGER_TYPE, subscript);
    else
        for (const auto& subscript : reference.arguments) value(*subscript);
    m_a.movi(Reg::CX, uint16_t(reference.arguments.size()));
    m_module.element_address();
}

void CodeGenerator::load_element(const NameReference& reference, Type type) {
    // A string element is a descriptor in the data segment: its offset is its value.
    if (type.kind == TypeKind::String) {
        element_address(reference);
        m_a.pushr(Reg::AX);
        return;
    }
    element_far_address(reference);
    switch (type.kind) {
        case TypeKind::Integer: m_a.ld16_far(); break;
        case TypeKind::Long: m_a.ld32_far(); break;
        case TypeKind::Single: m_a.flds_far(); break;
        default: m_a.fldd_far(); break;
    }
}

// A string's value comes first, so the element's offset is computed after any FUNCTION in the
// value has run and perhaps moved the array's block. A number's far address comes first because
// the far store wants it below the value.
void CodeGenerator::assign_element(const NameReference& reference, Type type, const std::function<void()>& emit_value) {
    if (type.kind == TypeKind::String) {
        emit_value();
        element_address(reference);
        m_a.pushr(Reg::AX);
        m_module.call_routine(routine::STRING_ASSIGN);
        return;
    }
    element_far_address(reference);
    emit_value();
    switch (type.kind) {
        case TypeKind::Integer: m_a.st16_far(); break;
        case TypeKind::Long: m_a.st32_far(); break;
        case TypeKind::Single: m_a.fsts_far(); break;
        default: m_a.fstd_far(); break;
    }
}

}  // namespace basrun::compiler
