#pragma once
// The hook lists: counted lists of far routine slots in the RuntimeState that components fill
// and the core runs at fixed moments, and the single hook slots.

#include <cstdint>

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

constexpr uint16_t COMPONENT_INITIALISER_COUNT = 34;
constexpr uint16_t component_initialiser_slot(uint16_t index) {
    return uint16_t(state::component_initialisers + index * 4);
}

// The single slots that default to a routine doing nothing (error_override stays null).
constexpr uint16_t SINGLE_SLOTS_DEFAULT_NOTHING[] = {
    state::on_error_search,      state::release_far_range,
    state::release_near_range,   state::release_strings_range,
    state::free_if_temporary,    state::free_temporaries_from_level,
    state::release_program_data, state::event_return,
    state::abandon_file,         state::key_events_poll,
};

}  // namespace basrun::core
