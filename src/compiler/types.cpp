/*
 * Converts between suffix characters, type kinds and printable type names. Both suffix lookups
 * scan the same table, so the two directions stay in step.
 */
#include "compiler/types.h"

#include <array>
#include <utility>

namespace basrun::compiler {

namespace {

constexpr std::array<std::pair<char, TypeKind>, 5> SUFFIXES{{
    {'%', TypeKind::Integer},
    {'&', TypeKind::Long},
    {'!', TypeKind::Single},
    {'#', TypeKind::Double},
    {'$', TypeKind::String},
}};

}  // namespace

Type type_of_suffix(char suffix) {
    for (const auto& [character, kind] : SUFFIXES)
        if (character == suffix) return Type{kind};
    return {};
}

char suffix_of_type(TypeKind kind) {
    for (const auto& [character, entry] : SUFFIXES)
        if (entry == kind) return character;
    // FixedString shares '$' with String but stays out of the table, where '$' has to lead back to
    // plain String.
    return kind == TypeKind::FixedString ? '$' : '\0';
}

std::string type_name(Type type) {
    switch (type.kind) {
        case TypeKind::None: return "none";
        case TypeKind::Integer: return "INTEGER";
        case TypeKind::Long: return "LONG";
        case TypeKind::Single: return "SINGLE";
        case TypeKind::Double: return "DOUBLE";
        case TypeKind::String: return "STRING";
        // A length of 10 gives STRING*10.
        case TypeKind::FixedString: return "STRING*" + std::to_string(type.length);
        case TypeKind::Record: return "record";
    }
    // Reached only by a value outside the enumerators.
    return "?";
}

}  // namespace basrun::compiler
