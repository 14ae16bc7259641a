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
#include "compiler/builtins.h"
#include "compiler/codegen.h"
#include "compiler/diagnostics.h"
#include "compiler/image_writer.h"
#include "compiler/routine_arguments.h"
#include "compiler/storage_layout.h"
#include "compiler/syntax_tree.h"

namespace basrun::compiler {

// Whether TRON appears anywhere in the block: only then does every statement call the trace.
bool contains_tron(const Block& block);
bool has_counted_gosubs(const Block& block);

// Whether `holds` is true of the expression or of one inside it (an operand, an argument, a
// subscript).
bool contains(const Expression& expression, const std::function<bool(const Expression&)>& holds);
// A call of a FUNCTION or a DEF FN.
bool is_procedure_call(const Expression& expression);
// The expression as a call of the built-in function that is one call of `routine`, or null.
const NameReference* builtin_call(const Expression& expression, uint16_t routine);

// The name under which a module other than the main one offers the routine that dimensions
// its static arrays; the main module calls each at its start.
std::string module_initialisation_name(size_t module);

using platform::Condition;
// The 8086 numbers each condition next to its opposite.
constexpr Condition opposite(Condition condition) { return Condition(uint8_t(condition) ^ 1); }
using CodeLabel = platform::Label;

// Something a value is read from or stored into: a variable at a Location (with its fields
// already added), or an array element (with its fields) reached through its far address.
struct Slot {
    Type type;
    std::optional<Location> location;
    const NameReference* element = nullptr;
};

class CodeGenerator {
public:
    // `storage` is the module's variables as laid out before any code is generated.
    CodeGenerator(const Program& program, const ModuleContext& context, ModuleAssembly& module, ModuleStorage storage,
                  Diagnostics& diagnostics);
    void generate_module_code();
    // The module's variables, the hidden ones the code added included.
    size_t variable_bytes() const { return m_storage.data.bytes(); }
    const std::map<int, uint16_t>& variable_offsets() const { return m_storage.module_variables; }
    // Once the code is generated: the constants' bytes as they lie from `at` on, and the code's
    // references to them filled in.
    std::vector<uint8_t> place_constants(uint16_t at);
    uint16_t frame_size() const { return 0; }
    // The module header's flag word (docs/compiler.md).
    uint16_t module_flags() const;
    // Once the constants are placed: the DataList's first item (header word 0Ch).
    uint16_t first_data_item() const { return m_first_data_item; }

private:
    struct Loop {
        ExitKind kind;
        CodeLabel exit;
    };

    // Storage (codegen.cpp)
    // A hidden variable: in the frame inside a procedure, so that recursion keeps it apart.
    Location allocate(Type type);
    std::optional<Location> location_of(int symbol) const;
    std::optional<Location> array_location_of(int symbol) const;
    uint16_t size_of(Type type) const;
    // Pushes the address of a constant descriptor with its characters, one per distinct text.
    void push_literal(const std::string& text);
    // Pushes the address of constant bytes in the data segment (they lie as a literal's
    // characters).
    void push_constant_bytes(const std::string& bytes);
    uint16_t literal_offset(const std::string& text);

    // READ and INPUT (codegen_input.cpp): the module's DATA statements, in source order, each
    // keyed by its place; a RESTORE target's key is that of the first DATA statement after it.
    void collect_data(const Block& block);
    std::vector<uint8_t> data_list() const;
    // One variable's assign_next_value entry.
    void assign_next_value(const Slot& slot);

    // Statements: one generate per node (syntax_tree.h), in codegen_statement.cpp unless the
    // file of its subject has it (PRINT and WRITE in codegen_print.cpp, DIM and ERASE in
    // codegen_arrays.cpp, assignments in codegen_assignment.cpp, procedures and calls in
    // codegen_procedure.cpp, RESUME in codegen_resume.cpp).
#define BASRUN_DECLARE_GENERATE(Node) void generate(const Statement&, const Node&);
    BASRUN_STATEMENTS(BASRUN_DECLARE_GENERATE, BASRUN_NO_KEYWORD)
#undef BASRUN_DECLARE_GENERATE
    void generate_block(const Block& block);
    void generate_statement(const Statement& statement);
    void mark_statement(const Statement& statement);
    // A LineTable entry for the source line at `position` (its line number when it has one),
    // without the line trace: for the ends of bodies, which are no statements of their own.
    // Returns the line number it marked.
    uint16_t mark_position(Position position);
    uint16_t report_line(Position position) const;
    void case_test(const CaseTest& test, Type subject_type, Location subject, CodeLabel matched);
    void for_comparison(Type type, CodeLabel body, Condition continue_when);
    CodeLabel label_for(const LabelReference& reference);
    // RESUME line's landings, in codegen_resume.cpp: the code up to `module_level_end` is the
    // module-level code.
    CodeLabel resume_landing(const LabelReference& target);
    void generate_resume_landings(CodeLabel module_level_end);
    // One PRINT item (null: an empty one that only carries its separator), in codegen_print.cpp.
    void print_item(const Expression* item, PrintSeparator separator);
    void end_open_statement(const std::vector<PrintItem>& items);
    // The MID$ statement, in codegen_assignment.cpp.
    void mid_statement(const NameReference& target, const Expression& value);
    // s$ = s$ + e as an append; false when the assignment has another shape.
    bool append_statement(const Slot& target, const Expression& target_expression, const Expression& assigned);

    // Arrays (codegen_arrays.cpp): descriptors in the data segment or a procedure's frame,
    // elements reached through the far element address.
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
    // The value computed while one of type `waiting` waits below it.
    void value_above(const Expression& expression, Type waiting);
    void value_in_place(const Expression& expression);
    // The value of an operand that waits on the stack while the later ones are computed: a
    // string array's element is copied into a temporary when a procedure runs after it.
    void waiting_value(const Expression& expression, bool procedure_runs_after);
    void literal(const Expression& expression, const NumberLiteral& number);
    void name(const Expression& expression, const NameReference& reference);
    // Built-in functions (codegen_builtins.cpp), as their entries say.
    void builtin(const Expression& expression, const NameReference& reference);
    // The arguments passed as the entry says, then its routine (or its string routine).
    void call_builtin_routine(const NameReference& reference);
    // Each argument by its kind, in order; an optional one left out (past the end of `given`,
    // or null) as its omitted word.
    void pass_arguments(const std::vector<ExpressionPointer>& given, const RoutineArguments& arguments);
    // Null where an optional argument is left out.
    void pass_arguments(const std::vector<const Expression*>& given, const RoutineArguments& arguments);
    void pass_argument(const Expression& argument, ArgumentKind kind, bool procedure_runs_after = false);
    // The argument, or OMITTED_ARGUMENT when there is none.
    void pass_or_omit(const ExpressionPointer& value, ArgumentKind kind);
    void pass_corners(const Coordinate& from, const Coordinate& to, ArgumentKind kind);
    // Error 5 unless the word on the stack is 0-255; the word stays.
    void byte_argument();
    void port_wait();
    void absolute_value(const Expression& argument);
    void sign(const Expression& argument, uint16_t routine);
    void address_builtin(const Expression& expression, const Expression& argument, const Builtin& entry);
    // Compares the two values on top, setting FLAGS; returns the condition that holds when `op`
    // does.
    Condition compare_flags(BinaryOperator op, Type operand_type,
                            uint16_t string_compare = abi::routine::STRING_COMPARE);
    // Computes a comparison's operands and compares them; returns the condition that holds
    // when it does.
    Condition comparison(const Binary& operation);
    // Compares the two values on top as `op` says, leaving -1 or 0.
    void compare(BinaryOperator op, Type operand_type);
    // Pushes the routine's result as the type says: AX, or DX:AX for LONG.
    void push_result(Type type);
    void unary(const Expression& expression, const Unary& operation);
    void binary(const Expression& expression, const Binary& operation);
    // The operand's value in type `to`; a computed SINGLE widened to DOUBLE keeps only what
    // SINGLE holds.
    void converted_value(const Expression& operand, Type to);
    void convert(Type from, Type to);
    void load(Type type, Location location);
    // Stores what `emit_value` computes; a string through the string assignment.
    void assign(Type type, Location location, const std::function<void()>& emit_value);
    // Pushes the near address of the location: behind a by-reference parameter, the offset of
    // its far address.
    void address(Location location);
    // Pushes the far address of the location, segment first.
    void far_address(Location location);
    // Pops a numeric value and jumps when it is zero.
    void jump_if_false(const Expression& condition, CodeLabel target);
    // The place of a variable or of a field of a record variable.
    std::optional<Location> place_of(const Expression& target);

    void not_supported(Position position, const std::string& construct);

    // The FP stack (codegen_fpu_stack.cpp): stores the pending values and returns how many.
    int spill_fpu();
    // Loads them again, below the result of what ran meanwhile when it left one.
    void reload_fpu(int count, bool result_on_top);
    Location fp_spill_slot(size_t index);
    void store_extended(Location slot);
    void load_extended(Location slot);

    // Procedures, and those of other modules (codegen_procedure.cpp)
    void generate_procedure(const Statement& statement, const ProcedureDefinition& definition);
    int result_symbol(int procedure) const;
    // Pushes the arguments as far addresses and calls the procedure.
    void call_procedure(Position position, int procedure, const std::vector<ExpressionPointer>& arguments);
    bool is_external(int procedure) const;
    // Evaluates the element's subscripts into hidden variables, which every later use of the
    // element takes until the call is done.
    void fix_subscripts(const NameReference& element);
    void load_external_result(int procedure, Type type);

    const Program& m_program;
    const ModuleContext& m_context;
    ModuleAssembly& m_module;
    platform::Assembler& m_a;
    Diagnostics& m_diagnostics;
    ModuleStorage m_storage;
    // The constants' texts in the order they lie, each with its offset from their start, and
    // the words of the code that hold a constant's address, with that offset.
    std::vector<std::string> m_literal_texts;
    std::map<std::string, uint16_t> m_literals;
    uint16_t m_literal_bytes = 0;
    std::vector<std::pair<uint16_t, uint16_t>> m_literal_references;
    std::vector<std::string> m_data_texts;
    std::map<int, uint16_t> m_restore_keys;  // by label
    uint16_t m_first_data_item = 0;
    std::vector<CodeLabel> m_procedure_labels;
    std::vector<std::pair<const Statement*, const ProcedureDefinition*>> m_pending_procedures;
    std::optional<FrameStorage> m_frame;  // the frame of the procedure being generated
    std::vector<CodeLabel> m_labels;
    // Where RESUME line lands before its target: label index to landing.
    std::map<int, CodeLabel> m_resume_landings;
    std::vector<Loop> m_loops;
    // Source line (file, line) to the line number written at its start.
    std::map<std::pair<int, int>, uint16_t> m_line_numbers;
    // The line whose first statement last called the line trace.
    std::pair<int, uint16_t> m_traced_line{-1, 0};
    bool m_trace = false;
    // GOSUB and RETURN through the routines that count in the frame alone (245, 255), as ON n
    // GOSUB and RETURN to a line do.
    bool m_counted_gosubs = false;
    // The subscripts of the array elements passed to the call being generated.
    std::map<const NameReference*, std::vector<Location>> m_fixed_subscripts;
    // The values the code around the expression being generated keeps on the FP stack, and
    // the temporaries of the current frame that spills store them in.
    int m_fp_pending = 0;
    std::vector<Location> m_fp_spill_slots;
    size_t m_fp_spilled = 0;
};

}  // namespace basrun::compiler
