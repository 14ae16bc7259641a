// Statements of control flow, error handling and memory, the declarations that leave nothing
// to do at run time, and the statements that are one routine call.

#include "abi/conventions.h"
#include "abi/errors.h"
#include "abi/routines.h"
#include "compiler/codegen_internal.h"
#include "compiler/constant_value.h"
#include "compiler/routine_statements.h"

namespace basrun::compiler {

namespace {

// Run-time routines the statements call (docs/runtime.md).
namespace routine = abi::routine;

// ON ERROR GOTO 0 passes this instead of a handler address.
using abi::ON_ERROR_GOTO_ZERO;

// Whether a FOR counts down, when its step is written as a number or a negated number: the
// literal as the code loads it, negated, converted to the variable's type, is the value the
// FOR's assignment gives the step at run time. Any other step is known at run time only, and
// so is one that does not fit the type (the FOR raises the overflow).
std::optional<bool> counts_down(const Expression* step, Type type) {
    if (!step) return false;
    if (const auto* conversion = std::get_if<Conversion>(&step->node)) step = conversion->operand.get();
    bool negated = false;
    if (const auto* unary = std::get_if<Unary>(&step->node); unary && unary->op == UnaryOperator::Negate) {
        step = unary->operand.get();
        negated = true;
    }
    const auto* number = std::get_if<NumberLiteral>(&step->node);
    if (!number) return std::nullopt;
    ConstantValue value{step->type, 0, 0.0, {}};
    if (is_integral(step->type)) {
        value.integer = negated ? -number->integer : number->integer;
        value.real = double(value.integer);
    } else {
        value.real = step->type.kind == TypeKind::Single ? double(float(number->real)) : number->real;
        if (negated) value.real = -value.real;
    }
    const auto converted = convert_constant(value, type).value;
    if (!converted) return std::nullopt;
    return is_integral(type) ? converted->integer < 0 : converted->real < 0;
}

}  // namespace

void CodeGenerator::generate_block(const Block& block) {
    for (const auto& statement : block) {
        if (m_diagnostics.full()) return;
        generate_statement(statement);
    }
}

void CodeGenerator::mark_statement(const Statement& statement) {
    // The trace shows each line once, at its first statement.
    const std::pair<int, uint16_t> line{statement.position.file, mark_position(statement.position)};
    if (m_trace && line != m_traced_line) m_module.call_routine(routine::LINE_TRACE);
    m_traced_line = line;
}

uint16_t CodeGenerator::mark_position(Position position) {
    const uint16_t line = report_line(position);
    m_module.mark_line(line);
    m_module.mark_source(position.file, position.line);
    return line;
}

// Without line numbers in the source, a statement is known by its source line. With them, a
// statement without one belongs to the numbered line above it, as ERL and the report count.
uint16_t CodeGenerator::report_line(Position position) const {
    if (m_line_numbers.empty()) return uint16_t(position.line);
    auto above = m_line_numbers.upper_bound({position.file, position.line});
    if (above == m_line_numbers.begin()) return 0;
    --above;
    return above->first.first == position.file ? above->second : 0;
}

void CodeGenerator::generate_statement(const Statement& statement) {
    if (!std::holds_alternative<LabelDefinition>(statement.node) &&
        !std::holds_alternative<ProcedureDefinition>(statement.node))
        mark_statement(statement);
    std::visit([&](const auto& node) { generate(statement, node); }, statement.node);
}

// Declarations that leave nothing to do at run time: the checker has used them.
void CodeGenerator::generate(const Statement&, const OptionBase&) {}
void CodeGenerator::generate(const Statement&, const ConstStatement&) {}
void CodeGenerator::generate(const Statement&, const DefType&) {}
void CodeGenerator::generate(const Statement&, const TypeDefinition&) {}
void CodeGenerator::generate(const Statement&, const Declare&) {}
void CodeGenerator::generate(const Statement&, const Metacommand&) {}
// COMMON, SHARED and STATIC only tell where a name lives.
void CodeGenerator::generate(const Statement&, const VariableList&) {}

void CodeGenerator::generate(const Statement&, const RoutineStatement& call) {
    const auto& row = routine_statement(call.description);
    pass_arguments(call.arguments, row.arguments);
    switch (row.code) {
        case StatementCode::Routine: m_module.call_routine(row.routine); return;
        case StatementCode::PortOutput:
            byte_argument();
            m_a.out8();
            return;
        case StatementCode::PortWait: return port_wait();
    }
}

void CodeGenerator::byte_argument() {
    const CodeLabel in_range = m_a.new_label();
    m_a.dup().push(0xFF).cmp().jbe(in_range);
    m_a.push(uint16_t(abi::error::ILLEGAL_FUNCTION_CALL));
    m_module.call_routine(routine::ERROR);
    m_a.bind(in_range);
}

// port, and-mask, xor-mask: the masks become one word, the xor-mask low and the and-mask high,
// so that the loop needs no more than the port and that word, which dupl copies at once. The
// byte read, XORed with that word and ANDed with its own high byte, leaves ((byte XOR xor-mask)
// AND and-mask). The loop is bytecode, so the machine takes interrupts (Ctrl-Break) between reads.
void CodeGenerator::port_wait() {
    byte_argument();
    m_a.swap();
    byte_argument();
    m_a.push(8).shl().or_();
    const CodeLabel again = m_a.new_label();
    m_a.bind(again);
    m_a.dupl().swap().in8().xor_().dup().push(8).shr().and_().jfalse(again);
    m_a.drop().drop();
}

CodeLabel CodeGenerator::label_for(const LabelReference& reference) {
    if (reference.label < 0 || size_t(reference.label) >= m_labels.size()) return m_a.new_label();
    return m_labels[size_t(reference.label)];
}

void CodeGenerator::generate(const Statement&, const LabelDefinition& definition) {
    if (definition.label >= 0 && size_t(definition.label) < m_labels.size() &&
        !m_a.is_bound(m_labels[size_t(definition.label)]))
        m_a.bind(m_labels[size_t(definition.label)]);
}

void CodeGenerator::generate(const Statement&, const IfStatement& statement) {
    const CodeLabel end = m_a.new_label();
    for (const auto& branch : statement.branches) {
        const CodeLabel next = m_a.new_label();
        jump_if_false(*branch.condition, next);
        generate_block(branch.body);
        // The last branch without an ELSE falls through to the end.
        if (&branch != &statement.branches.back() || !statement.else_body.empty()) m_a.jmp(end);
        m_a.bind(next);
    }
    generate_block(statement.else_body);
    m_a.bind(end);
}

// Jumps to `body` when the loop variable compares with the limit as `continue_when` says.
void CodeGenerator::for_comparison(Type type, CodeLabel body, Condition continue_when) {
    const bool floating = type.kind == TypeKind::Single || type.kind == TypeKind::Double;
    if (type.kind == TypeKind::Integer)
        m_a.cmp();
    else if (type.kind == TypeKind::Long)
        m_a.cmpl();
    else
        m_a.fcom();
    // FCOM answers as an unsigned comparison would.
    if (floating) continue_when = continue_when == Condition::LE ? Condition::BE : Condition::AE;
    m_a.jump_if(continue_when, body);
}

void CodeGenerator::generate(const Statement& statement, const ForLoop& loop) {
    const auto place = place_of(*loop.variable);
    if (!place || !is_numeric(loop.variable->type)) return not_supported(statement.position, "this FOR variable");
    const Type type = loop.variable->type;
    // The limit and the step are evaluated once, before the first pass.
    const Location variable = *place;
    const Location limit = allocate(type);
    const Location step = allocate(type);
    assign(type, variable, [&] { value(*loop.start); });
    assign(type, limit, [&] { value(*loop.end); });
    assign(type, step, [&] {
        if (loop.step) return value(*loop.step);
        NumberLiteral one{1, 1.0};
        Expression literal_one{{}, one, Grouping::None, type};
        value(literal_one);
    });
    // A step known here needs only the comparison its sign calls for; any other has its sign
    // tested once, here (a step of 0 counts up).
    const auto down = counts_down(loop.step.get(), type);
    std::optional<Location> downward;
    if (!down) {
        downward = allocate(INTEGER_TYPE);
        assign(INTEGER_TYPE, *downward, [&] {
            load(type, step);
            if (type.kind == TypeKind::Integer)
                m_a.push(0).cmp().set(Condition::L);
            else if (type.kind == TypeKind::Long)
                m_a.pushl(0).cmpl().set(Condition::L);
            else
                m_a.ftst().set(Condition::B);
        });
    }

    const CodeLabel test = m_a.new_label(), body = m_a.new_label(), exit = m_a.new_label();
    m_a.jmp(test);
    m_a.bind(body);
    m_loops.push_back({ExitKind::For, exit});
    generate_block(loop.body);
    m_loops.pop_back();
    // The step is added at the NEXT, so an overflow there is reported in the NEXT's line.
    if (loop.next_position.line != 0) mark_position(loop.next_position);
    assign(type, variable, [&] {
        load(type, variable);
        load(type, step);
        switch (type.kind) {
            case TypeKind::Integer: m_a.add().into(); break;
            case TypeKind::Long: m_a.addl().into(); break;
            default: m_a.fadd(); break;
        }
    });
    // The test follows the NEXT, so that a pass makes one jump.
    m_a.bind(test);
    const auto continue_test = [&](Condition continue_when) {
        load(type, variable);
        load(type, limit);
        for_comparison(type, body, continue_when);
    };
    if (down) {
        continue_test(*down ? Condition::GE : Condition::LE);
    } else {
        const CodeLabel upward = m_a.new_label();
        load(INTEGER_TYPE, *downward);
        m_a.jfalse(upward);
        continue_test(Condition::GE);
        m_a.jmp(exit);
        m_a.bind(upward);
        continue_test(Condition::LE);
    }
    m_a.bind(exit);
}

void CodeGenerator::generate(const Statement&, const WhileLoop& loop) {
    const CodeLabel top = m_a.new_label(), exit = m_a.new_label();
    m_a.bind(top);
    jump_if_false(*loop.condition, exit);
    generate_block(loop.body);
    m_a.jmp(top);
    m_a.bind(exit);
}

void CodeGenerator::generate(const Statement&, const DoLoop& loop) {
    const CodeLabel top = m_a.new_label(), exit = m_a.new_label();
    m_a.bind(top);
    if (loop.test == LoopTest::WhileAtTop) jump_if_false(*loop.condition, exit);
    if (loop.test == LoopTest::UntilAtTop) {
        const CodeLabel body = m_a.new_label();
        jump_if_false(*loop.condition, body);
        m_a.jmp(exit);
        m_a.bind(body);
    }
    m_loops.push_back({ExitKind::Do, exit});
    generate_block(loop.body);
    m_loops.pop_back();
    switch (loop.test) {
        case LoopTest::WhileAtBottom:
            jump_if_false(*loop.condition, exit);
            m_a.jmp(top);
            break;
        case LoopTest::UntilAtBottom: jump_if_false(*loop.condition, top); break;
        default: m_a.jmp(top); break;
    }
    m_a.bind(exit);
}

void CodeGenerator::generate(const Statement& statement, const ExitStatement& exit) {
    for (auto loop = m_loops.rbegin(); loop != m_loops.rend(); ++loop) {
        if (loop->kind == exit.kind) {
            m_a.jmp(loop->exit);
            return;
        }
    }
    not_supported(statement.position, "this EXIT");
}

void CodeGenerator::generate(const Statement&, const Jump& jump) {
    if (jump.kind == JumpKind::Goto) {
        m_a.jmp(label_for(jump.target));
    } else if (m_counted_gosubs) {
        const CodeLabel back = m_a.new_label();
        m_a.push_offset(back);
        m_module.call_routine(routine::GOSUB_COUNT);
        m_a.jmp(label_for(jump.target));
        m_a.bind(back);
    } else {
        m_module.call_routine(routine::GOSUB);
        m_a.calln(label_for(jump.target));
    }
}

// The JumpList follows the call: the count of targets, then their offsets.
void CodeGenerator::generate(const Statement&, const OnJump& jump) {
    pass_argument(*jump.selector, ArgumentKind::Integer);
    m_module.call_routine(jump.kind == JumpKind::Goto ? routine::ON_GOTO : routine::ON_GOSUB);
    m_a.byte(uint8_t(jump.targets.size()));
    for (const auto& target : jump.targets) m_a.word_offset(label_for(target));
}

void CodeGenerator::generate(const Statement&, const ReturnStatement& statement_return) {
    if (statement_return.target) {
        m_module.call_routine(routine::RETURN_TO_LINE);
        m_a.jmp(label_for(*statement_return.target));
    } else {
        m_module.call_routine(m_counted_gosubs ? routine::RETURN_COUNTED : routine::RETURN);
    }
}

void CodeGenerator::generate(const Statement&, const OnErrorGoto& on_error) {
    if (on_error.target.name == "0")
        m_a.push(ON_ERROR_GOTO_ZERO);
    else
        m_a.push_offset(label_for(on_error.target));
    m_module.call_routine(routine::ON_ERROR_GOTO);
}

void CodeGenerator::generate(const Statement&, const DefSeg& def) {
    if (!def.segment) {
        m_module.call_routine(routine::DEF_SEG_DEFAULT);
        return;
    }
    pass_argument(*def.segment, ArgumentKind::Word);
    m_module.call_routine(routine::DEF_SEG);
}

void CodeGenerator::generate(const Statement& statement, const DimStatement& dim) {
    for (const auto& name : dim.names) {
        if (name.is_array) {
            dimension(name, dim.kind);
            continue;
        }
        const bool scalar = name.symbol >= 0 && location_of(name.symbol);
        if (!scalar) return not_supported(statement.position, "DIM of fixed-length strings");
    }
}

// The subject is evaluated once into a hidden variable; a string subject is copied there, as
// each comparison releases a temporary operand.
void CodeGenerator::generate(const Statement& statement, const SelectCase& select) {
    // A fixed-length subject is compared as the string it holds.
    const Type type = is_string(select.subject->type) ? STRING_TYPE : select.subject->type;
    if (!is_numeric(type) && type.kind != TypeKind::String)
        return not_supported(statement.position, "SELECT CASE of this type");
    const Location subject = allocate(type);
    assign(type, subject, [&] { value(*select.subject); });
    const CodeLabel end = m_a.new_label();
    for (const auto& clause : select.clauses) {
        const CodeLabel body = m_a.new_label(), next = m_a.new_label();
        if (!clause.is_else) {
            for (const auto& test : clause.tests) case_test(test, type, subject, body);
            m_a.jmp(next);
        }
        m_a.bind(body);
        generate_block(clause.body);
        m_a.jmp(end);
        m_a.bind(next);
    }
    m_a.bind(end);
}

void CodeGenerator::case_test(const CaseTest& test, Type subject_type, Location subject, CodeLabel matched) {
    const Type type = test.comparison_type.kind == TypeKind::None ? subject_type : test.comparison_type;
    auto subject_value = [&] {
        load(subject_type, subject);
        if (is_numeric(subject_type)) convert(subject_type, type);
    };
    switch (test.kind) {
        case CaseTestKind::Value:
        case CaseTestKind::Is:
            subject_value();
            value_above(*test.first, type);
            m_a.jump_if(compare_flags(test.kind == CaseTestKind::Is ? test.comparison : BinaryOperator::Equal, type),
                        matched);
            break;
        case CaseTestKind::Range: {
            const CodeLabel outside = m_a.new_label();
            subject_value();
            value_above(*test.first, type);
            m_a.jump_if(opposite(compare_flags(BinaryOperator::GreaterEqual, type)), outside);
            subject_value();
            value_above(*test.last, type);
            m_a.jump_if(compare_flags(BinaryOperator::LessEqual, type), matched);
            m_a.bind(outside);
            break;
        }
    }
}

}  // namespace basrun::compiler
