#pragma once
// The code generator's state, shared by its statement and expression halves.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "abi/array_descriptor.h"
#include "abi/conventions.h"
#include "abi/routines.h"
#include "compiler/codegen.h"
#include "compiler/diagnostics.h"
#include "compiler/image_writer.h"
#include "compiler/syntax_tree.h"

namespace basrun::compiler {

// Whether TRON appears anywhere in the block: only then does every statement call the trace.
bool contains_tron(const Block& block);

// The name under which a module other than the main one offers the routine that dimensions
// its static arrays; the main module calls each at its start.
std::string module_initialisation_name(size_t module);

using platform::Condition;
using CodeLabel = platform::Label;

// Where a variable lives: in the data segment, in the current frame (a BP displacement), or
// behind a by-reference parameter (the BP displacement of its near address).
enum class Place { Data, Frame, Reference };
struct Location {
    Place place = Place::Data;
    uint16_t at = 0;
    uint16_t field = 0;  // Reference: the offset of a record field from the address
};

// The length MID$ (function and statement) is given when the source has none: the rest of the
// string.
using abi::MID_REST_OF_STRING;

// An array descriptor's bytes: the fixed part, then two words per dimension.
constexpr uint16_t descriptor_bytes(int dimensions) {
    return abi::array_descriptor::bytes_for(dimensions);
}

// The types a variable or array element can have in the generated code.
constexpr bool is_storable(Type type) { return is_numeric(type) || is_string(type) || type.kind == TypeKind::Record; }

// Something a value is read from or stored into: a variable at a Location (with its fields
// already added), or an array element (with its fields) reached through its far address.
struct Slot {
    Type type;
    std::optional<Location> location;
    const NameReference* element = nullptr;
};

class CodeGenerator {
public:
    // `constants_offset` is where the constants go: known once a first run has measured the
    // variables.
    // `frame_sizes` are the procedures' local sizes as a first run measured them.
    CodeGenerator(const Program& program, const ModuleContext& context, ModuleAssembly& module,
                  uint16_t variables_offset, uint16_t constants_offset, std::vector<uint16_t> frame_sizes,
                  Diagnostics& diagnostics);
    void generate_module_code();
    // The initial contents of the module's variables.
    size_t variable_bytes() const { return m_variable_bytes; }
    const std::vector<uint8_t>& constants() const { return m_constants; }
    const std::map<int, uint16_t>& variable_offsets() const { return m_variable_offsets; }
    uint16_t frame_size() const { return 0; }
    const std::vector<uint16_t>& frame_sizes() const { return m_frame_sizes; }

private:
    struct Loop {
        ExitKind kind;
        CodeLabel exit;
    };

    // Storage (codegen.cpp)
    void place_common();
    void allocate_variables();
    uint16_t allocate_data(Type type);
    uint16_t allocate_data_bytes(size_t bytes);
    Location allocate_frame_bytes(uint16_t bytes);
    // Module variables, COMMON and STATIC variables lie in the data segment.
    static bool lies_in_data(const Symbol& symbol);
    // A hidden variable: in the frame inside a procedure, so that recursion keeps it apart.
    Location allocate(Type type);
    Location allocate_local(Type type);
    std::optional<Location> location_of(int symbol) const;
    uint16_t size_of(Type type) const;
    // A constant descriptor with its characters in the data, one per distinct text.
    uint16_t literal_descriptor(const std::string& text);

    // Statements (codegen_statement.cpp)
    void generate_block(const Block& block);
    void generate_statement(const Statement& statement);
    void mark_statement(const Statement& statement);
    // A LineTable entry for the source line at `position` (its line number when it has one),
    // without the line trace: for the ends of bodies, which are no statements of their own.
    // Returns the line number it marked.
    uint16_t mark_position(Position position);
    uint16_t report_line(Position position) const;
    void generate(const Statement&, const LabelDefinition&);
    void generate(const Statement&, const Assignment&);
    void generate(const Statement&, const PrintStatement&);
    void generate(const Statement&, const WriteStatement&);
    // One PRINT item (null: an empty one that only carries its separator).
    void print_item(const Expression* item, PrintSeparator separator);
    void generate(const Statement&, const IfStatement&);
    void generate(const Statement&, const ForLoop&);
    void generate(const Statement&, const WhileLoop&);
    void generate(const Statement&, const DoLoop&);
    void generate(const Statement&, const ExitStatement&);
    void generate(const Statement&, const Jump&);
    void generate(const Statement&, const ReturnStatement&);
    void generate(const Statement&, const SimpleStatement&);
    void generate(const Statement&, const OnErrorGoto&);
    void generate(const Statement&, const ResumeStatement&);
    void generate(const Statement&, const ErrorStatement&);
    void generate(const Statement&, const DefSeg&);
    void generate(const Statement&, const Poke&);
    void generate(const Statement&, const DimStatement&);
    void generate(const Statement&, const EraseStatement&);
    void generate(const Statement&, const VariableList&);
    void generate(const Statement&, const SwapStatement&);
    void generate(const Statement&, const SetStatement&);
    void mid_statement(const NameReference& target, const Expression& value);
    // Arrays (codegen_arrays.cpp): descriptors in the data segment or a procedure's frame,
    // elements reached through the far element address.
    void allocate_arrays();
    // Pushes the near address of an array's descriptor.
    void push_descriptor(int symbol);
    // A DIM with the bounds the symbol holds: static arrays, arrays used without DIM.
    void dimension_with_bounds(int symbol);
    void dimension_static_arrays();
    void erase_array(int symbol);
    void dimension(const DeclaredName& name, DimKind kind);
    void call_dim(int symbol, uint16_t routine, const std::function<void()>& push_bounds, int dimensions);
    bool is_array_element(const Expression& expression) const;
    void element_address(const NameReference& reference);
    void load_element(const NameReference& reference, Type type);
    void assign_element(const NameReference& reference, Type type, const std::function<void()>& emit_value);
    void array_bound(const Expression& expression, const NameReference& reference, uint16_t routine);
    void array_bound_for(const Expression& expression, const NameReference& reference, std::string_view name);
    void generate(const Statement&, const SelectCase&);
    void generate(const Statement&, const ProcedureDefinition&);
    void generate(const Statement&, const CallStatement&);
    void generate_procedure(const Statement& statement, const ProcedureDefinition& definition);
    int result_symbol(int procedure) const;
    // Pushes the arguments as near addresses and calls the procedure.
    void call_procedure(Position position, int procedure, const std::vector<ExpressionPointer>& arguments);
    void case_test(const CaseTest& test, Type subject_type, Location subject, CodeLabel matched);
    template <typename Other>
    void generate(const Statement&, const Other&);
    void for_comparison(Type type, CodeLabel exit, Condition exit_when);
    CodeLabel label_for(const LabelReference& reference);

    // Slots (codegen_places.cpp)
    uint16_t field_offset(const NameReference& reference) const;
    // The slot of a variable, record field or array element; none for any other expression.
    std::optional<Slot> slot_of(const Expression& expression);
    void element_far_address(const NameReference& reference);
    // The far address, segment first.
    void push_far_address(const Slot& slot);
    // What the routines that take either kind of string are given: the far address and the
    // length; for a variable-length string its descriptor's far address and 0.
    void push_operand(const Slot& slot);
    // The offset and the segment of the far address, each alone. String arrays keep their
    // descriptors in the data segment, so a variable-length string's offset is the near
    // address of its descriptor.
    void push_offset(const Slot& slot);
    void push_segment(const Slot& slot);
    // The slot's value as `value` leaves it: a fixed-length string as a temporary.
    void load_slot(const Slot& slot);
    // Stores what `emit_value` computes (a descriptor, for a fixed-length string).
    void store_slot(const Slot& slot, const std::function<void()>& emit_value);
    // Any type: numbers converted, strings of either kind and records copied byte for byte.
    void copy_slot(const Slot& source, const Slot& target);

    // Expressions (codegen_expression.cpp): a value is left as the type says, INTEGER one
    // word and LONG two on the word stack, SINGLE and DOUBLE on the FP stack.
    void value(const Expression& expression);
    void literal(const Expression& expression, const NumberLiteral& number);
    void name(const Expression& expression, const NameReference& reference);
    void builtin(const Expression& expression, const NameReference& reference);
    bool string_builtin(const Expression& expression, const NameReference& reference, std::string_view name);
    bool numeric_builtin(const Expression& expression, const NameReference& reference, std::string_view name);
    bool address_builtin(const Expression& expression, const NameReference& reference, std::string_view name);
    void string_comparison(BinaryOperator op);
    // Compares the two values on top as `op` says, leaving -1 or 0.
    void compare(BinaryOperator op, Type operand_type);
    // Pushes the routine's result as the type says: AX, or DX:AX for LONG.
    void push_result(Type type);
    void unary(const Expression& expression, const Unary& operation);
    void binary(const Expression& expression, const Binary& operation);
    void comparison(BinaryOperator op, Type operand_type);
    // The operand's value in type `to`; a computed SINGLE widened to DOUBLE keeps only what
    // SINGLE holds.
    void converted_value(const Expression& operand, Type to);
    void convert(Type from, Type to);
    void load(Type type, Location location);
    // Stores what `emit_value` computes; a string through the string assignment.
    void assign(Type type, Location location, const std::function<void()>& emit_value);
    // Pushes the near address of the location.
    void address(Location location);
    // Pops a numeric value and jumps when it is zero.
    void jump_if_false(const Expression& condition, CodeLabel target);
    // The place of a variable or of a field of a record variable.
    std::optional<Location> place_of(const Expression& target);

    void not_supported(Position position, const std::string& construct);

    // Procedures of other modules (codegen_procedure.cpp)
    bool is_external(int procedure) const;
    void load_external_result(int procedure, Type type);

    const Program& m_program;
    const ModuleContext& m_context;
    ModuleAssembly& m_module;
    platform::Assembler& m_a;
    Diagnostics& m_diagnostics;
    uint16_t m_variables_offset;
    size_t m_variable_bytes = 0;
    uint16_t m_constants_offset;
    std::vector<uint8_t> m_constants;
    std::map<std::string, uint16_t> m_literals;
    std::map<int, uint16_t> m_variable_offsets;  // module-level scalars
    std::map<int, Location> m_locations;        // every variable the code can reach now
    std::map<int, Location> m_array_locations;  // every array descriptor the code can reach now
    std::vector<CodeLabel> m_procedure_labels;
    std::vector<std::optional<uint16_t>> m_result_slots;  // FUNCTION results, in the data segment
    std::vector<std::pair<const Statement*, const ProcedureDefinition*>> m_pending_procedures;
    std::vector<uint16_t> m_frame_sizes;
    std::vector<uint16_t> m_known_frame_sizes;
    int m_procedure = -1;       // the procedure being generated, -1 at module level
    uint16_t m_frame_bytes = 0;  // its locals so far
    std::vector<Location> m_frame_strings;  // its string locals, erased when it returns
    std::vector<CodeLabel> m_labels;
    std::vector<Loop> m_loops;
    // Source line (file, line) to the line number written at its start.
    std::map<std::pair<int, int>, uint16_t> m_line_numbers;
    // The line whose first statement last called the line trace.
    std::pair<int, uint16_t> m_traced_line{-1, 0};
    bool m_trace = false;
};

}  // namespace basrun::compiler
