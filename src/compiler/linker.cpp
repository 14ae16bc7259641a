/*
 * Fits modules compiled on their own into one program: it gives their COMMON variables shared
 * offsets and checks their procedures against one another. Both entry points take the same module
 * list, and a module's index in it is the key to the results. Each works in two passes, first
 * gathering from all modules and then comparing or assigning, so a module may refer to one that
 * comes later in the list. Mismatches go to the diagnostics of the module where the clash is
 * noticed, and the work carries on, so one run can report several.
 */
#include "compiler/linker.h"

#include <algorithm>

#include "compiler/codegen_internal.h"

namespace basrun::compiler {

namespace {

// Types of two modules agree when they are the same kind and size; records also by name.
bool same_type(const Program& a, Type x, const Program& b, Type y) {
    if (x.kind != y.kind) return false;
    if (x.kind == TypeKind::FixedString) return x.length == y.length;
    if (x.kind != TypeKind::Record) return true;
    // A record type is an index into its own program's records, and the same TYPE may have a
    // different index in another module. Comparing the indexes would therefore mean nothing; name
    // and size are compared instead.
    return a.records[size_t(x.record)].name == b.records[size_t(y.record)].name &&
           a.records[size_t(x.record)].size == b.records[size_t(y.record)].size;
}

// "X (LONG)", "T (array of INTEGER)", "R (record POINT)".
std::string describe(const Program& program, const Symbol& symbol) {
    const std::string type = symbol.type.kind == TypeKind::Record
                                 ? "record " + program.records[size_t(symbol.type.record)].name
                                 : type_name(symbol.type);
    return symbol.name + " (" + (symbol.kind == SymbolKind::Array ? "array of " + type : type) + ")";
}

// One place of a COMMON block, as the first module that has it describes it.
struct CommonPlace {
    size_t module;
    // Index into the symbols of that module's program, not a position within the block.
    int symbol;
    int dimensions;  // arrays; -1 while no module tells
};

}  // namespace

CommonLayout lay_out_common(const std::vector<LinkedModule>& modules) {
    // Each module's blocks, its variables in the order of its COMMON statements.
    std::vector<std::map<std::string, std::vector<int>>> blocks(modules.size());
    // The blank block, whose name is empty, is entered before any module is read. It is thus laid
    // out first even when a named block is met earlier, and also when no module uses it.
    std::vector<std::string> block_order{""};
    for (size_t m = 0; m < modules.size(); ++m) {
        const auto& symbols = modules[m].program->symbols;
        for (size_t i = 0; i < symbols.size(); ++i) {
            if (symbols[i].storage != Storage::Common) continue;
            const auto& block = symbols[i].common_block;
            if (std::find(block_order.begin(), block_order.end(), block) == block_order.end())
                block_order.push_back(block);
            // Symbol indexes are added in rising order, so an entry's index k in this list is its
            // place in the block.
            blocks[m][block].push_back(int(i));
        }
    }

    CommonLayout layout;
    layout.offsets.resize(modules.size());
    uint16_t offset = 0;
    for (const auto& block : block_order) {
        std::vector<CommonPlace> places;
        for (size_t m = 0; m < modules.size(); ++m) {
            const auto& program = *modules[m].program;
            // For a module without this block the lookup creates an empty list, and the loops over
            // its entries do nothing.
            const auto& entries = blocks[m][block];
            for (size_t k = 0; k < entries.size(); ++k) {
                const auto& symbol = program.symbols[size_t(entries[k])];
                // Since k rises by one and places grows with it, k never passes places.size(). If
                // module 0 has two entries and module 1 has three, module 1's third entry finds k
                // = 2 equal to the size and founds a new place.
                if (k == places.size()) {
                    places.push_back({m, entries[k], symbol.dimensions});
                    continue;
                }
                auto& place = places[k];
                const auto& first_program = *modules[place.module].program;
                const auto& first = first_program.symbols[size_t(place.symbol)];
                // A negative count means the module does not tell the dimensions, which agrees
                // with any count.
                const bool dimensions_agree =
                    symbol.dimensions < 0 || place.dimensions < 0 || symbol.dimensions == place.dimensions;
                if (symbol.kind != first.kind || !same_type(program, symbol.type, first_program, first.type) ||
                    !dimensions_agree) {
                    modules[m].diagnostics->report(symbol.position,
                                                   "COMMON does not match module " + modules[place.module].name + ": " +
                                                       describe(program, symbol) + " takes the place of " +
                                                       describe(first_program, first));
                    // A mismatched entry does not change the place, but it still receives the
                    // place's offset below.
                    continue;
                }
                // The first module that tells the dimensions settles them for the place: with -1
                // in module 0 and 2 in module 1, a later module that says 3 is reported.
                if (place.dimensions < 0) place.dimensions = symbol.dimensions;
            }
        }
        // Every module's entries at a place share its offset.
        std::vector<uint16_t> place_offsets;
        for (const auto& place : places) {
            const auto& program = *modules[place.module].program;
            const auto& symbol = program.symbols[size_t(place.symbol)];
            // A string descriptor lies at an even address, as in the rest of the data segment:
            // the area starts at an even offset, so only a descriptor after an odd-sized entry
            // is moved, by one byte.
            if (symbol.kind == SymbolKind::Scalar && symbol.type.kind == TypeKind::String && offset % 2 != 0) ++offset;
            place_offsets.push_back(offset);
            offset =
                uint16_t(offset + (symbol.kind == SymbolKind::Array ? descriptor_bytes(std::max(place.dimensions, 1))
                                                                    : size_of_type(program.records, symbol.type)));
        }
        for (size_t m = 0; m < modules.size(); ++m) {
            const auto& entries = blocks[m][block];
            for (size_t k = 0; k < entries.size(); ++k) layout.offsets[m][entries[k]] = place_offsets[k];
        }
        // The blank block comes first, so the running offset at this moment is its size. It stays
        // 0 when the block has no entries.
        if (block.empty()) layout.blank_bytes = offset;
    }
    layout.total_bytes = offset;
    return layout;
}

std::map<std::string, size_t> link_procedures(const std::vector<LinkedModule>& modules) {
    std::map<std::string, size_t> defined_in;
    for (size_t m = 0; m < modules.size(); ++m) {
        for (const auto& procedure : modules[m].program->procedures) {
            if (!procedure.defined || procedure.kind == ProcedureKind::DefFn) continue;
            // emplace keeps the earlier entry when the name is already there, so the first module
            // in the list stays the defining one and the later one gets the report.
            const auto [found, added] = defined_in.emplace(procedure.name, m);
            if (!added)
                modules[m].diagnostics->report(procedure.position, "Duplicate definition of " + procedure.name +
                                                                       ": module " + modules[found->second].name +
                                                                       " defines it too");
        }
    }
    for (size_t m = 0; m < modules.size(); ++m) {
        const auto& program = *modules[m].program;
        for (const auto& declared : program.procedures) {
            const auto found = defined_in.find(declared.name);
            // A name that no module defines is passed over here without a report. DEF FN functions
            // stay private to their module and take no part in either pass.
            if (declared.defined || declared.kind == ProcedureKind::DefFn || found == defined_in.end()) continue;
            const auto& other = *modules[found->second].program;
            // The search always finds an entry, because defined_in was filled by the same three
            // conditions. Change them together, or the dereference may hit the end of the list.
            const auto& definition =
                *std::find_if(other.procedures.begin(), other.procedures.end(), [&](const ProcedureSignature& p) {
                    return p.name == declared.name && p.defined && p.kind != ProcedureKind::DefFn;
                });
            bool same =
                declared.kind == definition.kind && same_type(program, declared.result, other, definition.result);
            // Parameters are compared only when the declaring side knows them; otherwise kind and
            // result type decide alone.
            if (same && declared.parameters_known) {
                // The size test comes first and clears same on a difference, so the loop below
                // never indexes past the shorter list.
                same = declared.parameters.size() == definition.parameters.size() &&
                       declared.parameter_is_array == definition.parameter_is_array;
                for (size_t i = 0; same && i < declared.parameters.size(); ++i)
                    same = same_type(program, declared.parameters[i], other, definition.parameters[i]);
            }
            if (!same)
                modules[m].diagnostics->report(declared.position, "DECLARE does not match the definition of " +
                                                                      declared.name + " in module " +
                                                                      modules[found->second].name);
        }
    }
    return defined_in;
}

}  // namespace basrun::compiler
