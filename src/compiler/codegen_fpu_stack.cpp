// The FPU's eight registers. A value the code keeps on the FP stack while it computes another
// is pending; the pending values are stored in temporaries of the frame (80-bit, so nothing
// is rounded) before a call that may need the registers, or when an expression would reach
// past what the registers hold, and loaded again after it.

#include "compiler/codegen_internal.h"
#include "platform/cpu/fpu.h"

namespace basrun::compiler {

namespace {

// An expression's own value and one register of scratch (the routines' result, a SINGLE
// rounded on the way) must fit above the pending values.
constexpr int MAX_PENDING_FP = platform::FPU_REGISTER_COUNT - 2;
constexpr uint16_t EXTENDED_BYTES = 10;

bool is_floating(Type type) { return type.kind == TypeKind::Single || type.kind == TypeKind::Double; }

// Whether computing the expression puts anything on the FP stack: a procedure may.
bool uses_fpu(const Expression& expression) {
    return contains(expression,
                    [](const Expression& part) { return is_floating(part.type) || is_procedure_call(part); });
}

bool has_floating_argument(const NameReference& reference) {
    for (const auto& argument : reference.arguments)
        if (argument && is_floating(argument->type)) return true;
    return false;
}

// Whether the expression's own step is a run-time routine that takes its operands from the FP
// stack or leaves its result there: the power, CINT and CLNG, INT, FIX, SGN, the math functions.
bool calls_fpu_routine(const Expression& expression) {
    if (const auto* binary = std::get_if<Binary>(&expression.node)) return binary->op == BinaryOperator::Power;
    if (const auto* conversion = std::get_if<Conversion>(&expression.node))
        return is_floating(conversion->operand->type) && !is_floating(expression.type);
    const auto* reference = std::get_if<NameReference>(&expression.node);
    if (!reference || reference->resolution != Resolution::BuiltinCall) return false;
    switch (builtin(reference->builtin).rule) {
        case BuiltinRule::Routine:
        case BuiltinRule::Truncation: return has_floating_argument(*reference) || is_floating(expression.type);
        case BuiltinRule::Conversion: return has_floating_argument(*reference) && !is_floating(expression.type);
        case BuiltinRule::Sign:
            return !reference->arguments.empty() && reference->arguments.front()->type.kind != TypeKind::Integer;
        case BuiltinRule::MathFunction: return true;
        default: return false;
    }
}

}  // namespace

void CodeGenerator::value(const Expression& expression) {
    const bool spill =
        m_fp_pending > 0 && (calls_fpu_routine(expression) || (m_fp_pending > MAX_PENDING_FP && uses_fpu(expression)));
    if (!spill) return value_in_place(expression);
    const int spilled = spill_fpu();
    value_in_place(expression);
    reload_fpu(spilled, is_floating(expression.type));
}

void CodeGenerator::value_above(const Expression& expression, Type waiting) {
    const int pending = is_floating(waiting) ? 1 : 0;
    m_fp_pending += pending;
    value(expression);
    m_fp_pending -= pending;
}

// Slot i holds the i-th value from the bottom of this spill, above those of the spills
// around it.
Location CodeGenerator::fp_spill_slot(size_t index) {
    while (m_fp_spill_slots.size() <= index)
        m_fp_spill_slots.push_back(m_frame ? m_frame->allocate(EXTENDED_BYTES)
                                           : Location{Place::Data, m_storage.data.allocate(EXTENDED_BYTES)});
    return m_fp_spill_slots[index];
}

void CodeGenerator::store_extended(Location slot) {
    slot.place == Place::Frame ? m_a.fstt_loc(int16_t(slot.at)) : m_a.fstt_abs(slot.at);
}

void CodeGenerator::load_extended(Location slot) {
    slot.place == Place::Frame ? m_a.fldt_loc(int16_t(slot.at)) : m_a.fldt_abs(slot.at);
}

int CodeGenerator::spill_fpu() {
    const int count = m_fp_pending;
    for (int i = count - 1; i >= 0; --i) store_extended(fp_spill_slot(m_fp_spilled + size_t(i)));
    m_fp_spilled += size_t(count);
    m_fp_pending = 0;
    return count;
}

// A result on top goes back above the pending values.
void CodeGenerator::reload_fpu(int count, bool result_on_top) {
    if (count == 0) return;
    m_fp_spilled -= size_t(count);
    const auto result = result_on_top ? std::optional(fp_spill_slot(m_fp_spilled + size_t(count))) : std::nullopt;
    if (result) store_extended(*result);
    for (int i = 0; i < count; ++i) load_extended(fp_spill_slot(m_fp_spilled + size_t(i)));
    if (result) load_extended(*result);
    m_fp_pending = count;
}

}  // namespace basrun::compiler
