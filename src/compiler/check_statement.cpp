// Checking of executable statements: operand types, jump targets and block nesting.

#include <utility>

#include "abi/module_formats.h"
#include "compiler/builtins.h"
#include "compiler/checker.h"
#include "compiler/keywords.h"
#include "compiler/routine_statements.h"

namespace basrun::compiler {

// Checks statements in source order, handing their expressions to the expression checks and their
// jump targets to resolve_label. check_block loops over a body, check_statement picks the overload
// for the node, and the overloads of block statements call check_block again. Variables that a
// statement writes are mostly resolved by check_target, which uses write access so that a
// function's own name means its result. The current scope, the current procedure and the FOR and
// DO depths are shared state; the depths must be raised and lowered around a loop body, since EXIT
// is tested against them.
int Checker::label_scope() const {
    // DEF FN bodies are module-level code and share its labels.
    if (m_procedure >= 0 && m_program.procedures[static_cast<std::size_t>(m_procedure)].kind == ProcedureKind::DefFn)
        return 0;
    return m_scope;
}

void Checker::check_block(Block& block) {
    for (auto& statement : block) {
        // Stops as soon as the list of diagnostics is full. Nested blocks return here too, so the
        // whole walk winds down quickly.
        if (m_diagnostics.full()) return;
        check_statement(statement);
    }
}

void Checker::check_statement(Statement& statement) {
    // The overload of check is chosen by the type of the node, so a new kind of statement needs
    // its own overload before this compiles. The statement is passed along for its position.
    std::visit([&](auto& node) { check(statement, node); }, statement.node);
}

void Checker::check(Statement&, LabelDefinition& label) {
    const auto& labels = m_scopes[static_cast<std::size_t>(label_scope())].labels;
    // Copies the number already given to the label in this scope into the statement. Nothing is
    // added to the table here, and a name that is not in it leaves the statement unchanged.
    if (auto found = labels.find(label.name); found != labels.end()) label.label = found->second;
}

// Resolves a place that will be written to and stores its type in the node. It returns kind None
// after an error, so callers can skip their own tests. Names of builtins and of procedures are
// refused, except a function's own name inside its body.
Type Checker::check_target(ExpressionPointer& target) {
    auto* reference = std::get_if<NameReference>(&target->node);
    if (reference == nullptr) {
        error(target->position, "expected a variable");
        return {};
    }
    const std::string spelled = reference->suffix ? reference->name + reference->suffix : reference->name;
    if (is_builtin_name(spelled)) {
        error(target->position, "cannot assign to the function " + spelled);
        return {};
    }
    const bool def_fn = is_def_fn_name(reference->name);
    // DEF FN functions are stored under a key that includes their type, other procedures under the
    // bare name, so the lookup has to build the matching key.
    const auto procedure_key =
        def_fn ? key(reference->name, name_type(reference->name, reference->suffix, target->position))
               : reference->name;
    if (auto found = m_procedures.find(procedure_key); found != m_procedures.end()) {
        // F = 3 is allowed only while F itself is being checked and its scope has a result symbol.
        // Elsewhere it is an error, since a procedure's name cannot also be a variable.
        const bool own_result = found->second == m_procedure && scope().result_symbol >= 0;
        if (!own_result) {
            error(target->position, "Duplicate definition: " + reference->name + " is a procedure");
            return {};
        }
    } else if (def_fn) {
        error(target->position, "Function not defined: " + reference->name);
        return {};
    }
    // Goes straight to check_variable, not through check_expression, which would take the
    // function's own name for a recursive call. The type is therefore stored by hand.
    target->type = check_variable(*target, *reference, Access::Write, Usage::Value);
    return target->type;
}

void Checker::check(Statement&, Assignment& assignment) {
    auto* reference = std::get_if<NameReference>(&assignment.target->node);
    // The name and its suffix are stored apart, so both are compared. This case comes before
    // check_target, which would refuse MID$ as the name of a function.
    if (reference != nullptr && reference->name == "MID" && reference->suffix == '$') {
        // MID$(variable$, start [, length]) = value$
        reference->resolution = Resolution::BuiltinCall;
        reference->builtin = *find_builtin("MID$", reference->arguments.size());
        assignment.target->type = STRING_TYPE;
        const auto count = reference->arguments.size();
        if (count < 2 || count > 3) {
            error(assignment.target->position, "Argument-count mismatch for MID$");
        } else {
            // The first argument is changed in place, so it must be a string variable or array
            // element; an expression such as A$ + B$ is refused. is_reference needs the resolution
            // set by the check on this line.
            const auto type = check_expression(reference->arguments[0], Usage::Argument);
            if (!is_reference(*reference->arguments[0]) || !is_string(type))
                error(reference->arguments[0]->position, "MID$ needs a string variable");
            for (std::size_t index = 1; index < count; ++index)
                check_numeric(reference->arguments[index], INTEGER_TYPE);
        }
        check_string(assignment.value);
        return;
    }
    // Both sides are checked before either is tested, so one statement can report mistakes in
    // both. The value is then converted to the target's type: in N% = 2.5 the literal is wrapped
    // in a conversion to INTEGER.
    const auto target = check_target(assignment.target);
    const auto value = check_expression(assignment.value);
    if (target.kind == TypeKind::None || value.kind == TypeKind::None) return;
    convert(assignment.value, target);
}

void Checker::check(Statement&, PrintStatement& print) {
    if (print.file) check_argument(print.file, ArgumentKind::Integer, "PRINT");
    if (print.using_format) check_string(print.using_format);
    for (auto& item : print.items) {
        // An item may have no value and is then skipped. Usage::PrintItem is what allows print
        // control functions here; nested expressions do not inherit it.
        if (item.value) check_expression(item.value, Usage::PrintItem);
    }
}

void Checker::check(Statement&, WriteStatement& write) {
    if (write.file) check_argument(write.file, ArgumentKind::Integer, "WRITE");
    for (auto& item : write.items) check_expression(item.value);
}

void Checker::check(Statement&, OpenStatement& open) {
    // Present only in the form that gives the mode as an expression, such as OPEN "I", #1, "DATA".
    // Only its type is checked here, not which mode it names.
    if (open.short_mode) check_string(open.short_mode);
    check_string(open.name);
    check_argument(open.file, ArgumentKind::Integer, "OPEN");
    if (open.record_length) check_argument(open.record_length, ArgumentKind::Integer, "OPEN");
}

void Checker::check(Statement&, CloseStatement& close) {
    for (auto& file : close.files) check_argument(file, ArgumentKind::Integer, "CLOSE");
}

// Handles three forms: the printer, which has only a width; an open file, whose target is a
// number; and a device, whose target is a string. The target is checked in just one of the two
// ways, depending on the file flag.
void Checker::check(Statement& statement, WidthStatement& width) {
    if (width.printer) return check_argument(width.width, ArgumentKind::Integer, "WIDTH");
    if (!width.file && !is_string(check_expression(width.target))) {
        error(statement.position, "WIDTH of a device needs the device name as a string");
        return;
    }
    if (width.file) check_argument(width.target, ArgumentKind::Integer, "WIDTH");
    check_argument(width.width, ArgumentKind::Integer, "WIDTH");
}

void Checker::check(Statement&, RecordStatement& record) {
    const char* name = record.put ? "PUT" : "GET";
    check_argument(record.file, ArgumentKind::Integer, name);
    // The record position is LONG, so it can go beyond 32767, the largest INTEGER.
    if (record.position) check_argument(record.position, ArgumentKind::Long, name);
    // Any variable, array element, record or record field: its bytes are the transfer.
    if (record.variable) check_target(record.variable);
}

void Checker::check(Statement&, FieldStatement& field) {
    check_argument(field.file, ArgumentKind::Integer, "FIELD");
    for (auto& item : field.items) {
        check_argument(item.width, ArgumentKind::Integer, "FIELD");
        const Type type = check_target(item.variable);
        // Compares with the String kind itself instead of calling is_string, so no other kind of
        // string is accepted. Kind None is let through because check_target has already reported
        // the error.
        if (type.kind != TypeKind::String && type.kind != TypeKind::None)
            error(item.variable->position, "Type mismatch");
    }
}

void Checker::check(Statement&, LockStatement& lock) {
    const char* name = lock.unlock ? "UNLOCK" : "LOCK";
    check_argument(lock.file, ArgumentKind::Integer, name);
    // Each end of the range is optional and is checked by itself. Whether the first comes before
    // the last is not tested here.
    if (lock.first) check_argument(lock.first, ArgumentKind::Long, name);
    if (lock.last) check_argument(lock.last, ArgumentKind::Long, name);
}

void Checker::check(Statement&, IfStatement& statement) {
    for (auto& branch : statement.branches) {
        // A condition may have every numeric type and is not converted. It is checked before its
        // body, so names it declares are known there.
        check_numeric(branch.condition, Type{});
        check_block(branch.body);
    }
    check_block(statement.else_body);
}

// Finds for each test the type in which it is compared with the subject. The subject is not
// converted, because different tests may need different types; each test records its own in
// comparison_type.
void Checker::check(Statement&, SelectCase& select) {
    const auto subject = check_expression(select.subject);
    auto compare = [&](ExpressionPointer& value, Type& comparison) {
        const auto type = check_expression(value);
        if (type.kind == TypeKind::None || subject.kind == TypeKind::None) return;
        // The first part refuses a string against a number, the second refuses records, which
        // would pass the first part when both sides are records.
        if (is_string(type) != is_string(subject) || !(is_string(type) || is_numeric(type))) {
            error(value->position, "Type mismatch");
            return;
        }
        // The type grows with each value of the test. With an INTEGER subject and CASE 1 TO 2.5,
        // the 1 gives INTEGER and a SINGLE 2.5 then raises it to SINGLE.
        comparison = is_string(type)
                         ? STRING_TYPE
                         : promote(promote(subject, type), comparison.kind == TypeKind::None ? type : comparison);
    };
    for (auto& clause : select.clauses) {
        for (auto& test : clause.tests) {
            compare(test.first, test.comparison_type);
            if (test.last) compare(test.last, test.comparison_type);
            // Converting waits until both ends are known. In that example the 1 also becomes
            // SINGLE, which it would miss if it were converted straight after its own check.
            if (test.comparison_type.kind != TypeKind::None) {
                convert(test.first, test.comparison_type);
                if (test.last) convert(test.last, test.comparison_type);
            }
        }
        check_block(clause.body);
    }
}

void Checker::check(Statement&, ForLoop& loop) {
    if (!loop.variable) return;
    const auto type = check_target(loop.variable);
    const auto* reference = std::get_if<NameReference>(&loop.variable->node);
    // An array element or a record field is refused as the counter. After this error the loop body
    // is not checked at all, but with a target that already failed, the bounds and the body still
    // are.
    if (type.kind != TypeKind::None && (!is_numeric(type) || reference == nullptr ||
                                        reference->resolution != Resolution::Variable || !reference->fields.empty())) {
        error(loop.variable->position, "FOR needs a simple numeric variable");
        return;
    }
    // Start, end and step are converted to the counter's type: with an INTEGER counter, a limit of
    // 2.5 is converted to INTEGER before the loop runs.
    check_numeric(loop.start, type);
    check_numeric(loop.end, type);
    if (loop.step) check_numeric(loop.step, type);
    // Raised only around the body, so an EXIT FOR after the loop is not taken to be inside it.
    ++m_for_depth;
    check_block(loop.body);
    --m_for_depth;
}

void Checker::check(Statement&, WhileLoop& loop) {
    // No depth is counted here, as EXIT has no form for WHILE loops.
    check_numeric(loop.condition, Type{});
    check_block(loop.body);
}

void Checker::check(Statement&, DoLoop& loop) {
    // A DO loop may have no condition at all. Where there is one, it is checked before the body.
    if (loop.condition) check_numeric(loop.condition, Type{});
    ++m_do_depth;
    check_block(loop.body);
    --m_do_depth;
}

void Checker::check(Statement& statement, ExitStatement& exit) {
    // Sub is only a filler for module level, so kind must always be tested together with
    // in_procedure.
    const auto kind =
        m_procedure >= 0 ? m_program.procedures[static_cast<std::size_t>(m_procedure)].kind : ProcedureKind::Sub;
    const bool in_procedure = m_procedure >= 0;
    switch (exit.kind) {
        case ExitKind::For:
            // Only the count matters, not which block is innermost: EXIT FOR inside a DO loop that
            // is itself inside a FOR loop finds a depth of 1 and is accepted.
            if (m_for_depth == 0) error(statement.position, "EXIT FOR not within FOR...NEXT");
            break;
        case ExitKind::Do:
            if (m_do_depth == 0) error(statement.position, "EXIT DO not within DO...LOOP");
            break;
        case ExitKind::Sub:
            if (!in_procedure || kind != ProcedureKind::Sub) error(statement.position, "EXIT SUB not within SUB");
            break;
        case ExitKind::Function:
            if (!in_procedure || kind != ProcedureKind::Function)
                error(statement.position, "EXIT FUNCTION not within FUNCTION");
            break;
        case ExitKind::Def:
            if (!in_procedure || kind != ProcedureKind::DefFn) error(statement.position, "EXIT DEF not within DEF FN");
            break;
    }
}

void Checker::check(Statement&, Jump& jump) { resolve_label(jump.target, label_scope()); }

void Checker::check(Statement& statement, OnJump& jump) {
    check_numeric(jump.selector, INTEGER_TYPE);
    // Going over the limit is reported once for the statement, and the targets are still resolved
    // so that unknown labels are reported too.
    if (jump.targets.size() > abi::jump_list::MAXIMUM_TARGETS)
        error(statement.position, jump.kind == JumpKind::Goto ? "ON ... GOTO takes at most 255 targets"
                                                              : "ON ... GOSUB takes at most 255 targets");
    for (auto& target : jump.targets) resolve_label(target, label_scope());
}

void Checker::check(Statement&, ReturnStatement& statement) {
    // RETURN without a target has nothing to resolve. A target is looked up in the same label
    // scope as that of a jump.
    if (statement.target) resolve_label(*statement.target, label_scope());
}

void Checker::check(Statement&, RoutineStatement& statement) {
    const auto& row = routine_statement(statement.description);
    // Arguments and the row's rules are matched by index. One that was left out must therefore
    // keep its place as an empty pointer; removing it would shift the later ones onto the wrong
    // rules.
    for (std::size_t index = 0; index < statement.arguments.size(); ++index)
        if (statement.arguments[index])
            check_argument(statement.arguments[index], row.arguments[index].kind, row.keyword);
}

// Error handlers and RESUME targets are module-level code.
void Checker::check(Statement&, OnErrorGoto& statement) {
    // ON ERROR GOTO 0 switches error handling off, so the 0 is not a line number and must not be
    // looked up.
    if (statement.target.name != "0") resolve_label(statement.target, 0);
}

void Checker::check(Statement&, ResumeStatement& statement) {
    if (statement.target) resolve_label(*statement.target, 0);
}

void Checker::check(Statement& statement, CallStatement& call) {
    // A SUB that is only declared may be defined in another module; that is found out when
    // the modules are put together.
    auto found = m_procedures.find(call.name);
    // Only a SUB can be called this way; the name of a FUNCTION gives the same error as an unknown
    // name. The arguments are still checked, so their own mistakes are reported as well.
    if (found == m_procedures.end() ||
        m_program.procedures[static_cast<std::size_t>(found->second)].kind != ProcedureKind::Sub) {
        error(statement.position, "Subprogram not defined: " + call.name);
        for (auto& argument : call.arguments) check_expression(argument, Usage::Argument);
        return;
    }
    call.procedure = found->second;
    check_arguments(call.arguments, m_program.procedures[static_cast<std::size_t>(found->second)], statement.position);
}

void Checker::check(Statement&, DefSeg& def) {
    // DEF SEG may stand without a segment, and then there is nothing to check.
    if (def.segment) check_argument(def.segment, ArgumentKind::Word, "DEF SEG");
}

void Checker::check(Statement&, SetStatement& set) {
    const auto target = check_target(set.target);
    const auto value = check_expression(set.value);
    if (target.kind == TypeKind::None || value.kind == TypeKind::None) return;
    // LSET also copies one record into another, whatever their types.
    const bool strings = is_string(target) && is_string(value);
    // Records are accepted only with left justification. Nothing is converted: the two sides are
    // either both strings or both records.
    const bool records =
        target.kind == TypeKind::Record && value.kind == TypeKind::Record && set.justify == Justify::Left;
    if (!strings && !records) error(set.value->position, "Type mismatch");
}

void Checker::check(Statement& statement, SwapStatement& swap) {
    const auto first = check_target(swap.first);
    const auto second = check_target(swap.second);
    if (first.kind == TypeKind::None || second.kind == TypeKind::None) return;
    // Both sides are written, so neither can be converted. Swapping an INTEGER with a LONG is an
    // error, whereas two strings may differ in their string type.
    const bool same = first == second || (is_string(first) && is_string(second));
    if (!same) error(statement.position, "Type mismatch");
}

void Checker::check(Statement&, Metacommand& metacommand) {
    // Takes effect from this point in the walk and lasts until the next metacommand; every kind
    // other than Dynamic switches it off.
    m_dynamic_arrays = metacommand.kind == MetacommandKind::Dynamic;
}

}  // namespace basrun::compiler

namespace basrun::compiler {

namespace {

// Leaves out records, whose fields have to be read one by one, and kind None.
bool is_input_target(Type type) { return is_numeric(type) || is_string(type); }

}  // namespace

void Checker::check(Statement& statement, InputStatement& input) {
    if (input.file) check_argument(input.file, ArgumentKind::Integer, input.line ? "LINE INPUT" : "INPUT");
    for (auto& target : input.targets) {
        const Type type = check_target(target);
        if (type.kind == TypeKind::None) continue;
        // LINE INPUT reads only into strings; INPUT also takes numbers. Each target is tested by
        // itself, so several can be reported.
        if (input.line ? !is_string(type) : !is_input_target(type)) error(target->position, "Type mismatch");
    }
    if (input.targets.empty()) error(statement.position, "expected a variable");
}

void Checker::check(Statement&, ReadStatement& read) {
    for (auto& target : read.targets) {
        const Type type = check_target(target);
        if (type.kind != TypeKind::None && !is_input_target(type)) error(target->position, "Type mismatch");
    }
}

// Does nothing, but must exist so that check_statement finds an overload for DATA.
void Checker::check(Statement&, DataStatement&) {}

// The DataList is the module's: RESTORE names a module-level line or label.
void Checker::check(Statement&, RestoreStatement& restore) {
    if (restore.target) resolve_label(*restore.target, 0);
}

void Checker::check(Statement&, RandomizeStatement& randomize) {
    // The seed is optional; one that is given is converted to DOUBLE.
    if (randomize.seed) check_argument(randomize.seed, ArgumentKind::Double, "RANDOMIZE");
}

void Checker::check(Statement&, ClockAssignment& clock) {
    // Only the type is checked here; the text of the date or time is not looked at.
    check_argument(clock.value, ArgumentKind::String, clock.part == ClockPart::Date ? "DATE$" : "TIME$");
}

// A missing coordinate is fine, so callers pass optional corners without testing them first. Both
// x and y are converted to the same kind.
void Checker::check_coordinate(std::optional<Coordinate>& coordinate, ArgumentKind kind, std::string_view name) {
    if (!coordinate) return;
    check_argument(coordinate->x, kind, name);
    check_argument(coordinate->y, kind, name);
}

void Checker::check(Statement&, ViewStatement& view) {
    const std::string_view name = view.kind == ViewKind::Print ? "VIEW PRINT" : "VIEW";
    // Loops over pointers to the members so that check_argument can replace each expression in
    // place by its conversion. Values that were not given are empty and skipped, which lets one
    // loop serve both forms.
    for (auto* value : {&view.top, &view.bottom, &view.fill, &view.border})
        if (*value) check_argument(*value, ArgumentKind::Integer, name);
    check_coordinate(view.from, ArgumentKind::Integer, name);
    check_coordinate(view.to, ArgumentKind::Integer, name);
}

void Checker::check(Statement&, WindowStatement& window) {
    // Corners are SINGLE here, so fractions are kept, while those of VIEW are converted to
    // INTEGER.
    check_coordinate(window.from, ArgumentKind::Single, "WINDOW");
    check_coordinate(window.to, ArgumentKind::Single, "WINDOW");
}

}  // namespace basrun::compiler
