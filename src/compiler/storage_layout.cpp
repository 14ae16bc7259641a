#include "compiler/storage_layout.h"

#include "abi/frame_layout.h"
#include "compiler/linker.h"

namespace basrun::compiler {

namespace {

// The frame record a SUB's frame entry builds between BP and its locals.
constexpr uint16_t FRAME_RECORD_BYTES = abi::frame::RECORD_BYTES;
// Inside a SUB's frame the last argument lies at BP+6, the others above it.
using abi::frame::LAST_ARGUMENT;

// Module variables, COMMON and STATIC variables lie in the data segment.
bool lies_in_data(const Symbol& symbol) {
    return symbol.storage == Storage::Module || symbol.storage == Storage::Static || symbol.storage == Storage::Common;
}

}  // namespace

uint16_t DataArea::allocate(size_t bytes, bool even) {
    if (even && (m_start + m_bytes) % 2 != 0) ++m_bytes;
    const uint16_t offset = uint16_t(m_start + m_bytes);
    m_bytes += bytes;
    return offset;
}

// The main module's variables start with the COMMON area; every module's COMMON variables and
// array descriptors lie there, where the other modules' at the same place lie.
ModuleStorage lay_out_module(const Program& program, const ModuleContext& context, uint16_t variables_offset) {
    ModuleStorage storage(variables_offset);
    if (context.common) {
        if (context.index == 0) storage.data.allocate(context.common->total_bytes);
        for (const auto& [symbol, offset] : context.common->offsets.at(context.index)) {
            const Location location{Place::Data, uint16_t(context.common_start + offset)};
            if (program.symbols[size_t(symbol)].kind == SymbolKind::Array) {
                storage.arrays[symbol] = location;
                continue;
            }
            storage.variables[symbol] = location;
            storage.module_variables[symbol] = location.at;
        }
    }
    // Module variables and STATIC locals keep their place in the data segment.
    for (size_t i = 0; i < program.symbols.size(); ++i) {
        const auto& symbol = program.symbols[i];
        if (symbol.kind != SymbolKind::Scalar || !is_storable(symbol.type) || !lies_in_data(symbol) ||
            storage.variables.contains(int(i)))
            continue;
        const Location location{Place::Data, storage.data.allocate(size_t(size_of_type(program.records, symbol.type)),
                                                                   symbol.type.kind == TypeKind::String)};
        storage.variables[int(i)] = location;
        if (symbol.scope == 0) storage.module_variables[int(i)] = location.at;
    }
    // So do the descriptors of the module's arrays, of COMMON arrays and of the STATIC arrays of
    // procedures; a procedure's own arrays get theirs in its frame.
    for (size_t i = 0; i < program.symbols.size(); ++i) {
        const auto& symbol = program.symbols[i];
        if (symbol.kind != SymbolKind::Array || symbol.dimensions <= 0 || !is_storable(symbol.type) ||
            !lies_in_data(symbol) || storage.arrays.contains(int(i)))
            continue;
        storage.arrays[int(i)] = {Place::Data, storage.data.allocate(descriptor_bytes(symbol.dimensions))};
    }
    // A FUNCTION of another module returns its result in that module's slot.
    storage.result_slots.resize(program.procedures.size());
    for (size_t i = 0; i < program.procedures.size(); ++i) {
        const auto& signature = program.procedures[i];
        const bool storable = is_numeric(signature.result) || signature.result.kind == TypeKind::String;
        if (signature.kind != ProcedureKind::Sub && signature.defined && storable)
            storage.result_slots[i] = storage.data.allocate(size_t(size_of_type(program.records, signature.result)),
                                                            signature.result.kind == TypeKind::String);
    }
    return storage;
}

Location FrameStorage::allocate(uint16_t more) {
    bytes = uint16_t(bytes + more);
    return {Place::Frame, uint16_t(-(FRAME_RECORD_BYTES + bytes))};
}

Location FrameStorage::allocate(const Program& program, Type type) {
    // A string descriptor lies at an even address, as in the data segment.
    if (type.kind == TypeKind::String && bytes % 2 != 0) ++bytes;
    const Location location = allocate(uint16_t(size_of_type(program.records, type)));
    if (type.kind == TypeKind::String) strings.push_back(location);
    return location;
}

// An array parameter is its descriptor's far address, like any by-reference argument.
FrameStorage lay_out_frame(const Program& program, const ProcedureDefinition& definition) {
    FrameStorage frame;
    const size_t count = definition.parameters.size();
    for (size_t i = 0; i < count; ++i) {
        const auto& parameter = definition.parameters[i];
        if (parameter.symbol < 0) continue;
        const Location argument{Place::Reference, uint16_t(LAST_ARGUMENT + ARGUMENT_BYTES * (count - 1 - i))};
        (parameter.is_array ? frame.arrays : frame.variables)[parameter.symbol] = argument;
    }
    for (size_t i = 0; i < program.symbols.size(); ++i) {
        const auto& symbol = program.symbols[i];
        if (symbol.scope != definition.procedure + 1 || symbol.storage != Storage::Local || !is_storable(symbol.type))
            continue;
        if (symbol.kind == SymbolKind::Scalar) frame.variables[int(i)] = frame.allocate(program, symbol.type);
        if (symbol.kind == SymbolKind::Array && symbol.dimensions > 0) {
            frame.arrays[int(i)] = frame.allocate(descriptor_bytes(symbol.dimensions));
            frame.own_arrays.push_back(int(i));
        }
    }
    return frame;
}

}  // namespace basrun::compiler
