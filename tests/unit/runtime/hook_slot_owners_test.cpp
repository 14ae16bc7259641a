// HOOK_SLOTS says which folder fills which hook slot; each component initialiser, run by itself,
// fills only slots its folder owns, and no two fill the same one.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>

#include "core/hook_lists.h"
#include "core/runtime.h"
#include "runtime/runtime_module.h"
#include "support/runtime_fixture.h"

using namespace basrun;
using namespace basrun::testing;
using core::HookList;
using core::SlotOwner;
using runtime::Component;

namespace {

// The initialisers built so far and the folder each belongs to; every other position of the
// table does nothing.
struct Initialiser {
    Component component;
    SlotOwner owner;
};
// clang-format off
constexpr Initialiser INITIALISERS[] = {
    {Component::Core, SlotOwner::Core},
    {Component::Strings, SlotOwner::Strings},
    {Component::Errors, SlotOwner::Errors},
    {Component::FormattedOutput, SlotOwner::Console},
    {Component::Keyboard, SlotOwner::Console},
    {Component::Files, SlotOwner::Files},
    {Component::Graphics, SlotOwner::Graphics},
};
// clang-format on

std::optional<SlotOwner> owner_of(HookList list, uint16_t position) {
    // The first entry matching both list and position decides. A slot that HOOK_SLOTS leaves out
    // gives nullopt, which the caller can tell from any real owner.
    for (const auto& entry : core::HOOK_SLOTS)
        if (entry.list == list && entry.position == position) return entry.owner;
    return std::nullopt;
}

// Puts the do-nothing routine in every slot of every list, so that a slot holding anything else
// afterwards was filled by whatever ran in between. Slots count from 1 and the last one is
// included.
void every_slot_does_nothing(core::Runtime& rt) {
    for (const auto& list : core::HOOK_LISTS)
        for (uint16_t slot = 1; slot <= list.slots; ++slot)
            rt.state().set_far_at(core::hook_slot(list.list, slot), rt.do_nothing_routine());
}

TEST(HookSlotOwners, EachInitialiserFillsOnlyTheSlotsItsFolderOwns) {
    auto run = idle_program();
    auto& rt = *run->session->runtime();
    // Keyed by the slot's place in the state and kept across the whole loop: the slots themselves
    // are wiped before each initialiser and no longer show who filled them earlier.
    std::map<uint16_t, Component> filled_by;
    for (const Initialiser& initialiser : INITIALISERS) {
        every_slot_does_nothing(rt);
        rt.call_routine(rt.state().far_at(core::component_initialiser_slot(uint16_t(initialiser.component))));
        int filled = 0;
        for (const auto& list : core::HOOK_LISTS) {
            for (uint16_t slot = 1; slot <= list.slots; ++slot) {
                const uint16_t at = core::hook_slot(list.list, slot);
                // An initialiser that stores the do-nothing routine itself looks the same as one
                // that leaves the slot alone, so such a slot is not counted.
                if (rt.state().far_at(at) == rt.do_nothing_routine()) continue;
                ++filled;
                const auto owner = owner_of(list.list, slot);
                // An empty owner compares unequal to every SlotOwner, so a slot missing from
                // HOOK_SLOTS fails here just as another folder's slot does.
                EXPECT_TRUE(owner == initialiser.owner)
                    << list.name << " slot " << slot << ", filled by initialiser " << int(initialiser.component)
                    << ", is " << (owner ? "another folder's" : "named nowhere in HOOK_SLOTS");
                // emplace keeps an entry that is already there and returns it with false, so
                // earlier names the initialiser that filled the slot first and the message can
                // give both.
                const auto [earlier, first] = filled_by.emplace(at, initialiser.component);
                EXPECT_TRUE(first) << list.name << " slot " << slot << " is filled by initialisers "
                                   << int(earlier->second) << " and " << int(initialiser.component);
            }
        }
        // The checks above run only for filled slots, so an initialiser that did nothing would
        // otherwise pass.
        EXPECT_GT(filled, 0) << "initialiser " << int(initialiser.component) << " filled no hook slot";
    }
}

TEST(HookSlotOwners, PositionsNoComponentClaimsDoNothing) {
    auto run = idle_program();
    auto& rt = *run->session->runtime();
    for (uint16_t position = 0; position < core::COMPONENT_INITIALISER_COUNT; ++position) {
        const bool claimed = std::any_of(std::begin(INITIALISERS), std::end(INITIALISERS),
                                         [&](const Initialiser& i) { return uint16_t(i.component) == position; });
        if (claimed) continue;
        EXPECT_EQ(rt.state().far_at(core::component_initialiser_slot(position)), rt.do_nothing_routine())
            << "initialiser " << position << " is claimed: give it its folder in INITIALISERS";
    }
}

}  // namespace
