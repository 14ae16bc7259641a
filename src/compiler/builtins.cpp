#include "compiler/builtins.h"

#include <algorithm>
#include <cassert>

#include "abi/routines.h"

namespace basrun::compiler {

namespace {

// Run-time routines the built-in functions call (docs/runtime.md).
namespace routine = abi::routine;

using enum ArgumentKind;
using R = ResultKind;
using Rule = BuiltinRule;
constexpr ArgumentKind N = Numeric;

// One call of `routine`; `string_routine` instead when the StringOrInteger argument is a string.
constexpr Builtin call(std::string_view name, RoutineArguments arguments, ResultKind result, uint16_t routine,
                       uint16_t string_routine = 0) {
    return {name, arguments, result, Rule::Routine, routine, string_routine};
}

// A generator of its own, which may call `routine`, or `double_routine` for a DOUBLE.
constexpr Builtin own(std::string_view name, RoutineArguments arguments, ResultKind result, BuiltinRule rule,
                      uint16_t routine = 0, uint16_t double_routine = 0) {
    return {name, arguments, result, rule, routine, 0, double_routine};
}

constexpr Builtin not_yet(std::string_view name, RoutineArguments arguments, ResultKind result) {
    return {name, arguments, result, Rule::NotYet, 0, 0};
}

constexpr Builtin BUILTINS[] = {
    // Strings.
    own("LEN", {StringOrVariable}, R::Integer, Rule::Length, routine::LEN),
    call("ASC", {String}, R::Integer, routine::ASC),
    call("CHR$", {Integer}, R::String, routine::CHR),
    call("SPACE$", {Integer}, R::String, routine::SPACE),
    call("STRING$", {Integer, StringOrInteger}, R::String, routine::STRING_OF_CODE, routine::STRING_OF_STRING),
    call("LEFT$", {String, Integer}, R::String, routine::LEFT),
    call("RIGHT$", {String, Integer}, R::String, routine::RIGHT),
    call("MID$", {String, Integer, optional(Integer, MID_REST_OF_STRING)}, R::String, routine::MID),
    call("INSTR", {String, String}, R::Integer, routine::INSTR),
    call("INSTR", {Integer, String, String}, R::Integer, routine::INSTR_FROM),
    call("UCASE$", {String}, R::String, routine::UCASE),
    call("LCASE$", {String}, R::String, routine::LCASE),
    call("LTRIM$", {String}, R::String, routine::LTRIM),
    call("RTRIM$", {String}, R::String, routine::RTRIM),
    own("VARPTR$", {Variable}, R::String, Rule::VariableReference, routine::VARPTR_STRING),
    own("STR$", {N}, R::String, Rule::NumberText),
    // An INTEGER shows its own 16-bit pattern.
    call("HEX$", {Bits}, R::String, routine::HEX),
    call("OCT$", {Bits}, R::String, routine::OCT),
    // Numbers.
    own("ABS", {N}, R::SameAsArgument, Rule::Absolute),
    own("SGN", {N}, R::Integer, Rule::Sign, routine::SGN, routine::SGN_DOUBLE),
    own("SQR", {N}, R::FloatOfArgument, Rule::SquareRoot),
    own("INT", {N}, R::SameAsArgument, Rule::Truncation, routine::INT, routine::INT_DOUBLE),
    own("FIX", {N}, R::SameAsArgument, Rule::Truncation, routine::FIX, routine::FIX_DOUBLE),
    own("CINT", {N}, R::Integer, Rule::Conversion),
    own("CLNG", {N}, R::Long, Rule::Conversion),
    own("CSNG", {N}, R::Single, Rule::Conversion),
    own("CDBL", {N}, R::Double, Rule::Conversion),
    // Memory and the machine.
    call("PEEK", {Word}, R::Integer, routine::PEEK),
    own("INP", {Word}, R::Integer, Rule::PortInput),
    own("VARPTR", {Variable}, R::Integer, Rule::VariableOffset),
    own("VARSEG", {Variable}, R::Integer, Rule::VariableSegment),
    own("SADD", {StringVariable}, R::Integer, Rule::StringAddress, routine::SADD),
    call("FRE", {StringOrInteger}, R::Long, routine::FRE_NUMBER, routine::FRE_STRING),
    call("SETMEM", {Long}, R::Long, routine::SETMEM),
    // The dimension is 1 when the source gives none.
    call("LBOUND", {Array, optional(Integer, 1)}, R::Integer, routine::LBOUND),
    call("UBOUND", {Array, optional(Integer, 1)}, R::Integer, routine::UBOUND),
    // Errors.
    call("ERR", {}, R::Integer, routine::ERR),
    call("ERL", {}, R::Long, routine::ERL),
    call("ERDEV", {}, R::Integer, routine::ERDEV),
    call("ERDEV$", {}, R::String, routine::ERDEV_STRING),
    // PRINT items.
    call("TAB", {Integer}, R::PrintControl, routine::TAB),
    call("SPC", {Integer}, R::PrintControl, routine::SPC),
    // The keyboard. INPUT$(n) reads it as file number 0.
    call("INKEY$", {}, R::String, routine::INKEY),
    call("INPUT$", {Integer, optional(Integer, 0)}, R::String, routine::INPUT_STRING),
    call("TIMER", {}, R::Single, routine::TIMER),
    call("DATE$", {}, R::String, routine::DATE_STRING),
    // The text screen. The argument of POS means nothing; SCREEN's third is 0 when left out.
    call("CSRLIN", {}, R::Integer, routine::CSRLIN),
    call("POS", {Integer}, R::Integer, routine::POS),
    call("SCREEN", {Integer, Integer, optional(Integer, 0)}, R::Integer, routine::SCREEN_FUNCTION),
    // The graphics state: the cursor with POINT(n), the WINDOW's mapping with PMAP.
    call("POINT", {Integer}, R::Single, routine::POINT_FUNCTION),
    call("PMAP", {Single, Integer}, R::Single, routine::PMAP),
    call("TIME$", {}, R::String, routine::TIME_STRING),
    // Random numbers and the math functions. No call is folded: LOG(0) and EXP(1000) raise
    // their errors at run time, where ON ERROR can trap them.
    call("RND", {}, R::Single, routine::RND),
    call("RND", {Single}, R::Single, routine::RND_OF),
    own("SIN", {N}, R::FloatOfArgument, Rule::MathFunction, routine::SIN, routine::SIN_DOUBLE),
    own("COS", {N}, R::FloatOfArgument, Rule::MathFunction, routine::COS, routine::COS_DOUBLE),
    own("TAN", {N}, R::FloatOfArgument, Rule::MathFunction, routine::TAN, routine::TAN_DOUBLE),
    own("ATN", {N}, R::FloatOfArgument, Rule::MathFunction, routine::ATN, routine::ATN_DOUBLE),
    own("LOG", {N}, R::FloatOfArgument, Rule::MathFunction, routine::LOG, routine::LOG_DOUBLE),
    own("EXP", {N}, R::FloatOfArgument, Rule::MathFunction, routine::EXP, routine::EXP_DOUBLE),
    call("VAL", {String}, R::Double, routine::VAL),
    // Numbers as the bytes of their memory images, and back; the MBF forms in the older
    // floating-point format.
    call("MKI$", {Integer}, R::String, routine::MKI),
    call("MKL$", {Long}, R::String, routine::MKL),
    call("MKS$", {Single}, R::String, routine::MKS),
    call("MKD$", {Double}, R::String, routine::MKD),
    call("MKSMBF$", {Single}, R::String, routine::MKSMBF),
    call("MKDMBF$", {Double}, R::String, routine::MKDMBF),
    call("CVI", {String}, R::Integer, routine::CVI),
    call("CVL", {String}, R::Long, routine::CVL),
    call("CVS", {String}, R::Single, routine::CVS),
    call("CVD", {String}, R::Double, routine::CVD),
    call("CVSMBF", {String}, R::Single, routine::CVSMBF),
    call("CVDMBF", {String}, R::Double, routine::CVDMBF),
    call("EOF", {Integer}, R::Integer, routine::END_OF_FILE),
    call("LOC", {Integer}, R::Long, routine::LOC),
    call("LOF", {Integer}, R::Long, routine::LOF),
    call("SEEK", {Integer}, R::Long, routine::SEEK_FUNCTION),
    call("FREEFILE", {}, R::Integer, routine::FREEFILE),
    not_yet("POINT", {Integer, Integer}, R::Integer),
    call("ENVIRON$", {StringOrInteger}, R::String, routine::ENVIRON_STRING_NUMBER, routine::ENVIRON_STRING_NAME),
    call("COMMAND$", {}, R::String, routine::COMMAND_STRING),
    not_yet("STICK", {Integer}, R::Integer),
    not_yet("STRIG", {Integer}, R::Integer),
    not_yet("PEN", {Integer}, R::Integer),
    not_yet("PLAY", {Integer}, R::Integer),
    call("IOCTL$", {Integer}, R::String, routine::IOCTL_STRING),
    call("FILEATTR", {Integer, Integer}, R::Long, routine::FILEATTR),
    call("LPOS", {Integer}, R::Integer, routine::LPOS),
};

constexpr int BUILTIN_COUNT = static_cast<int>(sizeof(BUILTINS) / sizeof(BUILTINS[0]));

// A call is told by its argument count, so only the last arguments may be optional. An entry
// that is one routine call passes every argument by its kind, returns a word, a LONG or a
// string (or a SINGLE or DOUBLE in the numeric accumulator), and names a string routine exactly
// when a StringOrInteger argument needs one.
constexpr bool is_well_formed(const Builtin& entry) {
    const auto& arguments = entry.arguments;
    if (!std::all_of(arguments.begin() + arguments.required(), arguments.end(),
                     [](const RoutineArgument& argument) { return argument.optional; }))
        return false;
    // The two numbers of a pair name one routine, and are told apart only by their type.
    if (entry.double_routine != 0 &&
        abi::routine_info(entry.double_routine).description != abi::routine_info(entry.routine).description)
        return false;
    if (entry.rule != BuiltinRule::Routine) return entry.string_routine == 0;
    // A SINGLE or DOUBLE result lies in the numeric accumulator.
    const bool floating = entry.result == ResultKind::Single || entry.result == ResultKind::Double;
    if (floating && abi::routine_info(entry.routine).result != abi::Kind::Accumulator) return false;
    if (!floating && entry.result != ResultKind::Integer && entry.result != ResultKind::Long &&
        entry.result != ResultKind::String && entry.result != ResultKind::PrintControl)
        return false;
    const bool string_form = std::any_of(arguments.begin(), arguments.end(), [](const RoutineArgument& argument) {
        return argument.kind == ArgumentKind::StringOrInteger;
    });
    return std::all_of(arguments.begin(), arguments.end(),
                       [](const RoutineArgument& argument) { return is_passed_by_kind(argument.kind); }) &&
           string_form == (entry.string_routine != 0);
}
static_assert(std::all_of(std::begin(BUILTINS), std::end(BUILTINS), is_well_formed));

}  // namespace

std::optional<int> find_builtin(std::string_view spelled_name, std::size_t argument_count) {
    std::optional<int> any;
    for (int index = 0; index < BUILTIN_COUNT; ++index) {
        const auto& entry = BUILTINS[index];
        if (entry.name != spelled_name) continue;
        if (argument_count >= entry.arguments.required() && argument_count <= entry.arguments.size()) return index;
        if (!any) any = index;
    }
    // A name with no matching count still resolves, so the checker can report the count.
    return any;
}

bool is_builtin_name(std::string_view spelled_name) { return find_builtin(spelled_name, 0).has_value(); }

const Builtin& builtin(int index) {
    assert(index >= 0 && index < BUILTIN_COUNT);
    return BUILTINS[index];
}

std::span<const Builtin> builtins() { return BUILTINS; }

}  // namespace basrun::compiler
