// RESUME, and the landings where RESUME line arrives before its target.
//
// Out of a GOSUB or a nested frame, RESUME line leaves the handler's frame current, above the
// frames and GOSUB return points between it and the module-level code that the target is part
// of. The landing cuts the stack back to the frame that runs that code: the first one, from the
// handler's outward, that was entered from this module's module-level code (the handler's frame
// is entered where the error was raised). That is the main frame in the main module; another
// module's module-level code runs only in handlers' frames, and when no frame is found (the
// error came out of a SUB that another module called) the handler's frame itself becomes the
// one, found again by the next landing. The frame becomes current at its base, its GOSUBs
// abandoned, and what the stack below that base owned is released, as at a handler's start: a
// program that resumes this way again and again runs in constant stack.

#include "abi/frame_layout.h"
#include "abi/routines.h"
#include "abi/runtime_state.h"
#include "compiler/codegen_internal.h"

namespace basrun::compiler {

namespace {

namespace frame = abi::frame;
namespace routine = abi::routine;
namespace state = abi::state;
using platform::Reg;

// The releases the landing runs over the abandoned stack, each given its range in AX and DX.
constexpr uint16_t RELEASES[] = {state::release_strings_range, state::release_near_range, state::release_far_range};

}  // namespace

void CodeGenerator::generate(const Statement&, const ResumeStatement& resume) {
    switch (resume.kind) {
        case ResumeKind::Retry: m_module.call_routine(routine::RESUME); break;
        case ResumeKind::Next: m_module.call_routine(routine::RESUME_NEXT); break;
        case ResumeKind::Label:
            if (resume.target && resume.target->name == "0") {
                m_module.call_routine(routine::RESUME);
                break;
            }
            m_a.push_offset(resume.target ? resume_landing(*resume.target) : m_a.new_label());
            m_module.call_routine(routine::RESUME_LINE);
            break;
    }
}

CodeLabel CodeGenerator::resume_landing(const LabelReference& target) {
    const auto found = m_resume_landings.find(target.label);
    if (found != m_resume_landings.end()) return found->second;
    return m_resume_landings.emplace(target.label, m_a.new_label()).first->second;
}

// Each landing pushes its target for the one cut-back that all of them share.
void CodeGenerator::generate_resume_landings(CodeLabel module_level_end) {
    if (m_resume_landings.empty()) return;
    const CodeLabel cut_back = m_a.new_label();
    for (const auto& [label, landing] : m_resume_landings) {
        const CodeLabel target =
            label < 0 || size_t(label) >= m_labels.size() ? m_a.new_label() : m_labels[size_t(label)];
        m_a.bind(landing).push_offset(target).jmp(cut_back);
    }
    // A word of the frame whose address the register holds.
    const auto field_of = [this](Reg frame_address, int16_t offset) {
        m_a.pushr(frame_address).push(uint16_t(offset)).add().ld16_ind();
    };
    const CodeLabel go = m_a.new_label();
    const CodeLabel walk = m_a.new_label();
    const CodeLabel outward = m_a.new_label();
    const CodeLabel none = m_a.new_label();
    const CodeLabel cut = m_a.new_label();

    m_a.bind(cut_back);
    // A nesting level above 0: the run-time has left the handler's frame for its owner's.
    m_a.ld16_abs(state::nesting_level).jtrue(go);
    // BX walks outward from the handler's frame (BP); the frame it was entered from is its
    // previous one. The chain climbs the stack: its end (0), or a link that does not climb, ends
    // the walk.
    m_a.pushr(Reg::BP).popr(Reg::BX);
    m_a.bind(walk);
    field_of(Reg::BX, frame::RETURN_ADDRESS + 2);
    m_a.pushr(Reg::CS).cmp().jne(outward);
    field_of(Reg::BX, frame::RETURN_ADDRESS);
    m_a.push_offset(module_level_end).cmp().ja(outward);
    field_of(Reg::BX, frame::PREVIOUS_FRAME);
    m_a.jmp(cut);
    m_a.bind(outward);
    field_of(Reg::BX, frame::PREVIOUS_FRAME);
    m_a.popr(Reg::CX).pushr(Reg::CX).pushr(Reg::BX).cmp().jbe(none);
    m_a.pushr(Reg::CX).popr(Reg::BX).jmp(walk);
    m_a.bind(none).pushr(Reg::BP);

    // target frame -- target frame base: below the frame's record and locals.
    m_a.bind(cut);
    m_a.dup().dup().push(uint16_t(frame::LOCAL_SIZE)).add().ld16_ind().sub();
    m_a.push(frame::RECORD_BYTES).sub();
    for (const uint16_t release : RELEASES) {
        m_a.dup().popr(Reg::DX).pushr(Reg::SP).popr(Reg::AX);
        m_a.ld16_abs(uint16_t(release + 2)).ld16_abs(release).callfi();
    }
    m_a.swap().dup().popr(Reg::BP).st16_abs(state::current_frame);
    m_a.push(0).st16_loc(frame::GOSUB_COUNT);
    m_a.swap().popr(Reg::BX).popr(Reg::SP).pushr(Reg::BX);
    m_a.bind(go).jmpi();
}

}  // namespace basrun::compiler
