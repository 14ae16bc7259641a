#pragma once
// The value types of the language and the promotion order of the numeric ones.

#include <string>
#include <string_view>

namespace basrun::compiler {

// Numeric kinds are declared in promotion order: INTEGER < LONG < SINGLE < DOUBLE.
enum class TypeKind { None, Integer, Long, Single, Double, String, FixedString, Record };

struct Type {
    TypeKind kind = TypeKind::None;
    int length = 0;   // FixedString: characters
    int record = -1;  // Record: index into Program::records

    friend bool operator==(const Type&, const Type&) = default;
};

constexpr Type INTEGER_TYPE{TypeKind::Integer};
constexpr Type LONG_TYPE{TypeKind::Long};
constexpr Type SINGLE_TYPE{TypeKind::Single};
constexpr Type DOUBLE_TYPE{TypeKind::Double};
constexpr Type STRING_TYPE{TypeKind::String};

constexpr bool is_numeric(TypeKind kind) {
    return kind == TypeKind::Integer || kind == TypeKind::Long || kind == TypeKind::Single || kind == TypeKind::Double;
}
constexpr bool is_numeric(Type type) { return is_numeric(type.kind); }
constexpr bool is_string(Type type) { return type.kind == TypeKind::String || type.kind == TypeKind::FixedString; }
constexpr bool is_integral(Type type) { return type.kind == TypeKind::Integer || type.kind == TypeKind::Long; }

// The wider of two numeric types.
constexpr Type promote(Type left, Type right) { return left.kind >= right.kind ? Type{left.kind} : Type{right.kind}; }

// The type a suffix character gives a name or literal; None for any other character.
Type type_of_suffix(char suffix);
char suffix_of_type(TypeKind kind);
std::string type_name(Type type);

}  // namespace basrun::compiler
