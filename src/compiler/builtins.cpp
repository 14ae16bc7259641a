#include "compiler/builtins.h"

#include <cassert>

namespace basrun::compiler {

namespace {

using enum ArgumentKind;
using R = ResultKind;
constexpr ArgumentKind N = Numeric;

constexpr Builtin BUILTINS[] = {
    // Strings.
    {"LEN", {Variable}, 1, 1, R::Integer},
    {"ASC", {String}, 1, 1, R::Integer},
    {"CHR$", {Integer}, 1, 1, R::String},
    {"SPACE$", {Integer}, 1, 1, R::String},
    {"STRING$", {Integer, Any}, 2, 2, R::String},
    {"LEFT$", {String, Integer}, 2, 2, R::String},
    {"RIGHT$", {String, Integer}, 2, 2, R::String},
    {"MID$", {String, Integer, Integer}, 2, 3, R::String},
    {"INSTR", {String, String}, 2, 2, R::Integer},
    {"INSTR", {Integer, String, String}, 3, 3, R::Integer},
    {"UCASE$", {String}, 1, 1, R::String},
    {"LCASE$", {String}, 1, 1, R::String},
    {"LTRIM$", {String}, 1, 1, R::String},
    {"RTRIM$", {String}, 1, 1, R::String},
    {"VARPTR$", {Variable}, 1, 1, R::String},
    {"STR$", {N}, 1, 1, R::String},
    {"HEX$", {Long}, 1, 1, R::String},
    {"OCT$", {Long}, 1, 1, R::String},
    // Numbers.
    {"ABS", {N}, 1, 1, R::SameAsArgument},
    {"SGN", {N}, 1, 1, R::Integer},
    {"SQR", {N}, 1, 1, R::FloatOfArgument},
    {"INT", {N}, 1, 1, R::SameAsArgument},
    {"FIX", {N}, 1, 1, R::SameAsArgument},
    {"CINT", {N}, 1, 1, R::Integer},
    {"CLNG", {N}, 1, 1, R::Long},
    {"CSNG", {N}, 1, 1, R::Single},
    {"CDBL", {N}, 1, 1, R::Double},
    // Memory and the machine.
    {"PEEK", {Long}, 1, 1, R::Integer},
    {"VARPTR", {Variable}, 1, 1, R::Integer},
    {"VARSEG", {Variable}, 1, 1, R::Integer},
    {"SADD", {StringVariable}, 1, 1, R::Integer},
    {"FRE", {Any}, 1, 1, R::Long},
    {"SETMEM", {Long}, 1, 1, R::Long},
    {"LBOUND", {Array, Integer}, 1, 2, R::Integer},
    {"UBOUND", {Array, Integer}, 1, 2, R::Integer},
    // Errors.
    {"ERR", {}, 0, 0, R::Integer},
    {"ERL", {}, 0, 0, R::Long},
    {"ERDEV", {}, 0, 0, R::Integer},
    {"ERDEV$", {}, 0, 0, R::String},
    // PRINT items.
    {"TAB", {Integer}, 1, 1, R::PrintControl},
    {"SPC", {Integer}, 1, 1, R::PrintControl},
    // Recognised, not compiled yet.
    {"INKEY$", {}, 0, 0, R::String, Support::NotYet},
    {"INPUT$", {Integer, Integer}, 1, 2, R::String, Support::NotYet},
    {"TIMER", {}, 0, 0, R::Single, Support::NotYet},
    {"DATE$", {}, 0, 0, R::String, Support::NotYet},
    {"TIME$", {}, 0, 0, R::String, Support::NotYet},
    {"RND", {N}, 0, 1, R::Single, Support::NotYet},
    {"SIN", {N}, 1, 1, R::FloatOfArgument, Support::NotYet},
    {"COS", {N}, 1, 1, R::FloatOfArgument, Support::NotYet},
    {"TAN", {N}, 1, 1, R::FloatOfArgument, Support::NotYet},
    {"ATN", {N}, 1, 1, R::FloatOfArgument, Support::NotYet},
    {"LOG", {N}, 1, 1, R::FloatOfArgument, Support::NotYet},
    {"EXP", {N}, 1, 1, R::FloatOfArgument, Support::NotYet},
    {"VAL", {String}, 1, 1, R::Double, Support::NotYet},
    {"EOF", {Integer}, 1, 1, R::Integer, Support::NotYet},
    {"LOC", {Integer}, 1, 1, R::Long, Support::NotYet},
    {"LOF", {Integer}, 1, 1, R::Long, Support::NotYet},
    {"FREEFILE", {}, 0, 0, R::Integer, Support::NotYet},
    {"POS", {Integer}, 1, 1, R::Integer, Support::NotYet},
    {"CSRLIN", {}, 0, 0, R::Integer, Support::NotYet},
    {"POINT", {Integer, Integer}, 1, 2, R::Integer, Support::NotYet},
    {"INP", {Long}, 1, 1, R::Integer, Support::NotYet},
    {"MKI$", {Integer}, 1, 1, R::String, Support::NotYet},
    {"MKL$", {Long}, 1, 1, R::String, Support::NotYet},
    {"MKS$", {N}, 1, 1, R::String, Support::NotYet},
    {"MKD$", {N}, 1, 1, R::String, Support::NotYet},
    {"CVI", {String}, 1, 1, R::Integer, Support::NotYet},
    {"CVL", {String}, 1, 1, R::Long, Support::NotYet},
    {"CVS", {String}, 1, 1, R::Single, Support::NotYet},
    {"CVD", {String}, 1, 1, R::Double, Support::NotYet},
    {"ENVIRON$", {Any}, 1, 1, R::String, Support::NotYet},
    {"COMMAND$", {}, 0, 0, R::String, Support::NotYet},
    {"STICK", {Integer}, 1, 1, R::Integer, Support::NotYet},
    {"STRIG", {Integer}, 1, 1, R::Integer, Support::NotYet},
    {"PEN", {Integer}, 1, 1, R::Integer, Support::NotYet},
    {"PLAY", {Integer}, 1, 1, R::Integer, Support::NotYet},
    {"IOCTL$", {Integer}, 1, 1, R::String, Support::NotYet},
    {"FILEATTR", {Integer, Integer}, 2, 2, R::Long, Support::NotYet},
    {"LPOS", {Integer}, 1, 1, R::Integer, Support::NotYet},
};

constexpr int BUILTIN_COUNT = static_cast<int>(sizeof(BUILTINS) / sizeof(BUILTINS[0]));

} // namespace

std::optional<int> find_builtin(std::string_view spelled_name, std::size_t argument_count)
{
    std::optional<int> any;
    for (int index = 0; index < BUILTIN_COUNT; ++index) {
        const auto& entry = BUILTINS[index];
        if (entry.name != spelled_name)
            continue;
        if (argument_count >= static_cast<std::size_t>(entry.minimum) &&
            argument_count <= static_cast<std::size_t>(entry.maximum))
            return index;
        if (!any)
            any = index;
    }
    // A name with no matching count still resolves, so the checker can report the count.
    return any;
}

bool is_builtin_name(std::string_view spelled_name) { return find_builtin(spelled_name, 0).has_value(); }

const Builtin& builtin(int index)
{
    assert(index >= 0 && index < BUILTIN_COUNT);
    return BUILTINS[index];
}

} // namespace basrun::compiler
