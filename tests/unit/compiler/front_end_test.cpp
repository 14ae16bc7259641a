/*
 * Runs short BASIC programs through compile_front and checks the resolved program: scopes,
 * storage, folded constants, record layout, jump targets, arrays and signatures. Valid sources go
 * through compile, which also expects success; the tests then look symbols up by name or reach
 * statements by index in body, so adding a statement to a source shifts those indexes. Sources
 * with errors call compile_front directly and compare its messages.
 */
#include <gtest/gtest.h>

#include "compiler/front_end.h"
#include "compiler/tree_printer.h"

namespace basrun::compiler {
namespace {

FrontEndResult compile(std::string_view source) {
    auto result = compile_front(source, "t.bas", IncludeReader{});
    // EXPECT is used because ASSERT cannot appear in a function that returns a value. The front
    // message is read only when the check fails.
    EXPECT_TRUE(result.succeeded()) << result.messages().front();
    return result;
}

// The symbols with this name, in creation order.
std::vector<const Symbol*> symbols_named(const Program& program, const std::string& name) {
    // Names are matched in upper case and without a type suffix, so b$ is found as B. The pointers
    // refer into program.symbols, so the program must outlive them.
    std::vector<const Symbol*> found;
    for (const auto& symbol : program.symbols)
        if (symbol.name == name) found.push_back(&symbol);
    return found;
}

const NameReference& assignment_target(const Statement& statement) {
    return std::get<NameReference>(std::get<Assignment>(statement.node).target->node);
}

TEST(FrontEnd, ProcedureVariablesAreLocalUnlessShared) {
    const auto result = compile("x = 1: y = 1\nSUB s\n x = 2\n SHARED y\n y = 2\nEND SUB");
    const auto xs = symbols_named(result.program, "X");
    ASSERT_EQ(xs.size(), 2u);
    EXPECT_EQ(xs[0]->scope, 0);
    EXPECT_EQ(xs[0]->storage, Storage::Module);
    EXPECT_EQ(xs[1]->scope, 1);
    EXPECT_EQ(xs[1]->storage, Storage::Local);
    EXPECT_EQ(symbols_named(result.program, "Y").size(), 1u);
    // The first line holds two assignments, so the SUB is body[2]; inside it SHARED takes body[1]
    // and y = 2 is body[2].
    const auto& sub = std::get<ProcedureDefinition>(result.program.body[2].node);
    EXPECT_EQ(assignment_target(sub.body[2]).symbol, assignment_target(result.program.body[1]).symbol);
}

TEST(FrontEnd, DimSharedIsVisibleAndStaticProceduresKeepLocals) {
    const auto result = compile("DIM SHARED k AS INTEGER\nSUB s STATIC\n k = 1: n = 2\nEND SUB");
    ASSERT_EQ(symbols_named(result.program, "K").size(), 1u);
    const auto n = symbols_named(result.program, "N");
    ASSERT_EQ(n.size(), 1u);
    // n is first used inside the SUB, where STATIC on the header gives it Static storage instead
    // of Local.
    EXPECT_EQ(n[0]->storage, Storage::Static);
}

TEST(FrontEnd, ConstantsAreFoldedAndUsesBecomeLiterals) {
    const auto result = compile("CONST a = 2 + 3 * 4, b$ = \"x\" + \"y\", c& = a * 1000\nPRINT a; b$; c&");
    const auto a = symbols_named(result.program, "A");
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0]->kind, SymbolKind::Constant);
    EXPECT_EQ(a[0]->type, INTEGER_TYPE);
    EXPECT_EQ(a[0]->constant_number.integer, 14);
    EXPECT_EQ(symbols_named(result.program, "B")[0]->constant_string, "xy");
    EXPECT_EQ(symbols_named(result.program, "C")[0]->type, LONG_TYPE);
    EXPECT_EQ(print_statement(result.program.body[1], PrintTypes::Yes),
              "(print 14:INTEGER ; \"xy\":STRING ; 14000:LONG)");
}

TEST(FrontEnd, RecordsGetFieldOffsets) {
    const auto result = compile(
        "TYPE inner\n a AS INTEGER\n s AS STRING * 5\n l AS LONG\nEND TYPE\n"
        "TYPE outer\n d AS DOUBLE\n i AS inner\nEND TYPE\nDIM o AS outer\no.i.l = 1");
    ASSERT_EQ(result.program.records.size(), 2u);
    const auto& inner = result.program.records[0];
    ASSERT_EQ(inner.fields.size(), 3u);
    // Fields are packed without padding: a takes 2 bytes, s 5 and l 4, so the offsets are 0, 2 and
    // 7 and the size is 11. The outer record adds an 8-byte DOUBLE, giving 19.
    EXPECT_EQ(inner.fields[1].offset, 2);
    EXPECT_EQ(inner.fields[2].offset, 7);
    EXPECT_EQ(inner.size, 11);
    EXPECT_EQ(result.program.records[1].size, 19);
    const auto& target = assignment_target(result.program.body.back());
    EXPECT_EQ(target.fields, (std::vector<std::string>{"I", "L"}));
    // Each offset is relative to its own record, i at 8 in outer and l at 7 in inner; they are not
    // summed to 15.
    EXPECT_EQ(target.field_offsets, (std::vector<int>{8, 7}));
    EXPECT_EQ(std::get<Assignment>(result.program.body.back().node).target->type, LONG_TYPE);
}

TEST(FrontEnd, JumpsPointAtTheirLabels) {
    const auto result = compile("GOTO done\nPRINT 1\ndone: PRINT 2");
    const auto& jump = std::get<Jump>(result.program.body[0].node);
    const auto& label = std::get<LabelDefinition>(result.program.body[2].node);
    ASSERT_GE(jump.target.label, 0);
    EXPECT_EQ(jump.target.label, label.label);
    EXPECT_EQ(result.program.labels[static_cast<std::size_t>(label.label)].name, "DONE");
}

TEST(FrontEnd, ArraysAreStaticOnlyWithConstantBoundsUnderStatic) {
    const auto result = compile("DIM a(1 TO 5, 3)\nDIM b(n)\n'$DYNAMIC\nDIM c(5)\nSUB s\n DIM d(5)\nEND SUB\ne(2) = 1");
    const auto a = symbols_named(result.program, "A")[0];
    EXPECT_FALSE(a->is_dynamic);
    ASSERT_EQ(a->bounds.size(), 2u);
    EXPECT_EQ(a->bounds[0].lower, 1);
    EXPECT_EQ(a->bounds[0].upper, 5);
    EXPECT_EQ(a->bounds[1].lower, 0);
    EXPECT_EQ(a->bounds[1].upper, 3);
    EXPECT_TRUE(symbols_named(result.program, "B")[0]->is_dynamic);
    // The bound of c is constant, so it is the '$DYNAMIC before it that makes the array dynamic.
    EXPECT_TRUE(symbols_named(result.program, "C")[0]->is_dynamic);
    EXPECT_TRUE(symbols_named(result.program, "D")[0]->is_dynamic);
    // e has no DIM; the assignment to e(2) creates the array, with one dimension for its one
    // subscript.
    const auto e = symbols_named(result.program, "E")[0];
    EXPECT_EQ(e->kind, SymbolKind::Array);
    EXPECT_EQ(e->dimensions, 1);
}

TEST(FrontEnd, SignaturesComeFromDeclareAndDefinition) {
    const auto result = compile("DECLARE FUNCTION f# (a%, b() AS STRING)\nDEFSTR S\nSUB p (s, n)\nEND SUB");
    ASSERT_EQ(result.program.procedures.size(), 2u);
    const auto& f = result.program.procedures[0];
    EXPECT_EQ(f.kind, ProcedureKind::Function);
    EXPECT_EQ(f.result, DOUBLE_TYPE);
    EXPECT_EQ(f.parameters, (std::vector<Type>{INTEGER_TYPE, STRING_TYPE}));
    EXPECT_EQ(f.parameter_is_array, (std::vector<bool>{false, true}));
    EXPECT_FALSE(f.defined);
    // DEFSTR S makes s a STRING by its first letter, while n keeps the default SINGLE.
    EXPECT_EQ(result.program.procedures[1].parameters, (std::vector<Type>{STRING_TYPE, SINGLE_TYPE}));
}

TEST(FrontEnd, VariablesPassByReferenceAndExpressionsAsConvertedCopies) {
    const auto checked = compile("SUB s (a#, b#, c#)\nEND SUB\ns d#, (i%), i% + 1");
    EXPECT_EQ(print_statement(checked.program.body[1], PrintTypes::Yes),
              "(call S D#:DOUBLE (cvt (group I%):INTEGER):DOUBLE (cvt (+ I%:INTEGER 1:INTEGER):INTEGER):DOUBLE)");
    // A bare variable of another type cannot be passed by reference to a#, so it is refused, while
    // (i%) above becomes a converted copy.
    const auto wrong = compile_front("SUB s (a#)\nEND SUB\ns i%", "t.bas", IncludeReader{}).messages();
    EXPECT_EQ(wrong, (std::vector<std::string>{"t.bas:3:3: Parameter type mismatch"}));
}

TEST(FrontEnd, DiagnosticsOfAllPhasesComeInSourceOrder) {
    const auto result = compile_front("x$ = 1\nPRINT (\nGOTO nowhere\nPLAY", "prog.bas", IncludeReader{});
    // Type and label errors appear between the two syntax-level ones, so a broken statement does
    // not stop the later checks, and messages are ordered by position rather than by phase.
    EXPECT_EQ(result.messages(), (std::vector<std::string>{
                                     "prog.bas:1:6: Type mismatch",
                                     "prog.bas:2:8: expected an expression at end of line",
                                     "prog.bas:3:6: Label not defined: NOWHERE",
                                     "prog.bas:4:1: PLAY is not supported yet",
                                 }));
}

}  // namespace
}  // namespace basrun::compiler
