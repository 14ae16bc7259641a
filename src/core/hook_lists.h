#pragma once
// The hook lists: counted lists of far routine slots in the RuntimeState that components fill
// and the core runs at fixed moments, who fills which slot, and the single hook slots.

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "core/runtime_state.h"

namespace basrun::core {

enum class HookList : uint8_t {
    Startup,
    Init,
    Error,
    Close,
    Terminate,
    ClearBefore,
    ClearAfter,
    ShellBefore,
    ShellAfter,
};

struct HookListLayout {
    HookList list;
    uint16_t offset;  // of the count word in the RuntimeState
    uint16_t slots;
    const char* name;
};

// KEEP IN ORDER of HookList.
constexpr HookListLayout HOOK_LISTS[] = {
    {HookList::Startup, state::hooks_startup, 7, "hooks_startup"},
    {HookList::Init, state::hooks_init, 10, "hooks_init"},
    {HookList::Error, state::hooks_error, 3, "hooks_error"},
    {HookList::Close, state::hooks_close, 1, "hooks_close"},
    {HookList::Terminate, state::hooks_terminate, 3, "hooks_terminate"},
    {HookList::ClearBefore, state::hooks_clear_before, 4, "hooks_clear_before"},
    {HookList::ClearAfter, state::hooks_clear_after, 3, "hooks_clear_after"},
    {HookList::ShellBefore, state::hooks_shell_before, 4, "hooks_shell_before"},
    {HookList::ShellAfter, state::hooks_shell_after, 4, "hooks_shell_after"},
};

constexpr const HookListLayout& layout_of(HookList list) { return HOOK_LISTS[size_t(list)]; }
// The RuntimeState offset of slot `slot` (1-based, as the lists are described) of a list.
constexpr uint16_t hook_slot(HookList list, uint16_t slot) {
    return uint16_t(layout_of(list).offset + 2 + (slot - 1) * 4);
}

// Who fills which hook slot, the one table of it: every slot a component fills, named by its
// job, with its list, its position in the list and the folder of the component that fills it.
// A slot not named here is filled by nobody and does nothing. KEEP IN ORDER of HookSlot.
enum class HookSlot : uint8_t {
    StartupMachineCheck,
    StartupStringSpaceBounds,
    StartupFarHeapSetUp,
    StartupHandlesAndCtrlBreak,
    StartupEnvironmentScan,
    StartupMusicBuffer,
    StartupBreakChecking,
    InitStringSpace,
    InitProgramData,
    InitSoundReset,
    InitDeviceTable,
    InitEventTraps,
    ErrorPrintStatementEnd,
    ErrorFreeTemporaries,
    ErrorGraphicsReset,
    CloseFiles,
    TerminateSound,
    TerminateFinalConsole,
    TerminateRestoreVectors,
    ClearBeforeMusic,
    ClearBeforeCloseFiles,
    ClearBeforeFarArrays,
    ClearBeforeProgramStrings,
    ClearAfterProgramData,
    ClearAfterGraphicsReset,
    ClearAfterEventTraps,
    ShellBeforeSound,
    ShellBeforeGiveBackMemory,
    ShellBeforeCtrlBreak,
    ShellBeforeRestoreVectors,
    ShellAfterSetVectors,
    ShellAfterCtrlBreakOff,
    ShellAfterTakeBackMemory,
    ShellAfterMusicBuffer,
};

// The folders of the run-time whose components fill hook slots.
enum class SlotOwner : uint8_t { Core, Errors, Strings, Console, Files, Events, Graphics, Program };

struct HookSlotEntry {
    HookSlot slot;
    HookList list;
    uint16_t position;  // 1-based, as the lists are described
    SlotOwner owner;
};

constexpr HookSlotEntry HOOK_SLOTS[] = {
    {HookSlot::StartupMachineCheck, HookList::Startup, 1, SlotOwner::Core},
    {HookSlot::StartupStringSpaceBounds, HookList::Startup, 2, SlotOwner::Strings},
    {HookSlot::StartupFarHeapSetUp, HookList::Startup, 3, SlotOwner::Core},
    {HookSlot::StartupHandlesAndCtrlBreak, HookList::Startup, 4, SlotOwner::Core},
    {HookSlot::StartupEnvironmentScan, HookList::Startup, 5, SlotOwner::Program},
    {HookSlot::StartupMusicBuffer, HookList::Startup, 6, SlotOwner::Events},
    {HookSlot::StartupBreakChecking, HookList::Startup, 7, SlotOwner::Console},
    {HookSlot::InitStringSpace, HookList::Init, 1, SlotOwner::Strings},
    {HookSlot::InitProgramData, HookList::Init, 3, SlotOwner::Core},
    {HookSlot::InitSoundReset, HookList::Init, 5, SlotOwner::Events},
    {HookSlot::InitDeviceTable, HookList::Init, 8, SlotOwner::Files},
    {HookSlot::InitEventTraps, HookList::Init, 9, SlotOwner::Events},
    {HookSlot::ErrorPrintStatementEnd, HookList::Error, 1, SlotOwner::Console},
    {HookSlot::ErrorFreeTemporaries, HookList::Error, 2, SlotOwner::Strings},
    {HookSlot::ErrorGraphicsReset, HookList::Error, 3, SlotOwner::Graphics},
    {HookSlot::CloseFiles, HookList::Close, 1, SlotOwner::Files},
    {HookSlot::TerminateSound, HookList::Terminate, 1, SlotOwner::Events},
    {HookSlot::TerminateFinalConsole, HookList::Terminate, 2, SlotOwner::Core},
    // The divide-error, overflow and critical-error vectors are the error trapping's.
    {HookSlot::TerminateRestoreVectors, HookList::Terminate, 3, SlotOwner::Errors},
    {HookSlot::ClearBeforeMusic, HookList::ClearBefore, 1, SlotOwner::Events},
    {HookSlot::ClearBeforeCloseFiles, HookList::ClearBefore, 2, SlotOwner::Files},
    {HookSlot::ClearBeforeFarArrays, HookList::ClearBefore, 3, SlotOwner::Core},
    {HookSlot::ClearBeforeProgramStrings, HookList::ClearBefore, 4, SlotOwner::Strings},
    {HookSlot::ClearAfterProgramData, HookList::ClearAfter, 1, SlotOwner::Core},
    {HookSlot::ClearAfterGraphicsReset, HookList::ClearAfter, 2, SlotOwner::Graphics},
    {HookSlot::ClearAfterEventTraps, HookList::ClearAfter, 3, SlotOwner::Events},
    {HookSlot::ShellBeforeSound, HookList::ShellBefore, 1, SlotOwner::Events},
    {HookSlot::ShellBeforeGiveBackMemory, HookList::ShellBefore, 2, SlotOwner::Core},
    {HookSlot::ShellBeforeCtrlBreak, HookList::ShellBefore, 3, SlotOwner::Core},
    {HookSlot::ShellBeforeRestoreVectors, HookList::ShellBefore, 4, SlotOwner::Errors},
    {HookSlot::ShellAfterSetVectors, HookList::ShellAfter, 1, SlotOwner::Errors},
    {HookSlot::ShellAfterCtrlBreakOff, HookList::ShellAfter, 2, SlotOwner::Core},
    {HookSlot::ShellAfterTakeBackMemory, HookList::ShellAfter, 3, SlotOwner::Core},
    {HookSlot::ShellAfterMusicBuffer, HookList::ShellAfter, 4, SlotOwner::Events},
};

constexpr const HookSlotEntry& slot_entry(HookSlot slot) { return HOOK_SLOTS[size_t(slot)]; }
constexpr uint16_t hook_slot(HookSlot slot) { return hook_slot(slot_entry(slot).list, slot_entry(slot).position); }

constexpr bool hook_slots_are_consistent() {
    for (size_t i = 0; i < std::size(HOOK_SLOTS); ++i) {
        const HookSlotEntry& entry = HOOK_SLOTS[i];
        if (size_t(entry.slot) != i) return false;
        if (entry.position < 1 || entry.position > layout_of(entry.list).slots) return false;
        for (size_t j = 0; j < i; ++j)
            if (HOOK_SLOTS[j].list == entry.list && HOOK_SLOTS[j].position == entry.position) return false;
    }
    return true;
}
static_assert(hook_slots_are_consistent(), "HOOK_SLOTS: out of order, outside its list, or a slot named twice");

constexpr uint16_t COMPONENT_INITIALISER_COUNT = 34;
constexpr uint16_t component_initialiser_slot(uint16_t index) {
    return uint16_t(state::component_initialisers + index * 4);
}

// The single slots that default to a routine doing nothing (error_override stays null).
constexpr uint16_t SINGLE_SLOTS_DEFAULT_NOTHING[] = {
    state::on_error_search,       state::release_far_range, state::release_near_range,
    state::release_strings_range, state::free_if_temporary, state::free_temporaries_from_level,
    state::release_program_data,  state::event_return,      state::abandon_file,
    state::key_events_poll,
};

}  // namespace basrun::core
