#pragma once
// The strings component: string space, the temporaries and the block heap of one run-time
// instance, the routines compiled code calls for them, FRE, the releases that CLEAR, CHAIN
// and the error handler search ask for, and the near-data bounds.
//
// Slot routines take their arguments in registers, so the core can run them with
// call_routine:
//   free_if_temporary            AX = descriptor
//   free_temporaries_from_level  AX = level (signed)
//   release_strings_range        AX = from, DX = to (descriptors in [from, to))
//   release_near_range           AX = from, DX = to
//   release_program_data         -

#include <cstdint>
#include <optional>

#include "core/arrays.h"
#include "platform/memory.h"
#include "strings/block_heap.h"
#include "strings/string_space.h"
#include "strings/temporaries.h"

namespace basrun::core {
class FarHeap;
class Runtime;
}  // namespace basrun::core

namespace basrun::strings {

// The smallest near area: the end marker, the gap and the bottom marker.
constexpr uint16_t SMALLEST_NEAR_AREA = BOUNDARY_GAP - 1;
// The near area under torture.
constexpr uint16_t TORTURE_AREA_BYTES = 0x0200;

class Strings final : public core::StringArrayStore {
public:
    Strings(core::Runtime& runtime, core::FarHeap& far_heap);
    void bind_routines();
    // The component initialiser: fills this component's hook slots and single slots.
    void fill_hook_slots();

    StringSpace& space() { return m_space; }
    BlockHeap& heap() { return m_heap; }
    TemporaryPool& temporaries() { return m_temporaries; }

    // The string space bounds at start-up, and its initialisation.
    void set_bounds();
    void initialise();
    // Torture takes effect for the area at the next set_bounds().
    void set_torture(Torture torture);

    void string_assign(uint16_t source, uint16_t destination);
    void erase(uint16_t variable);
    uint16_t transfer_to_temporary(uint16_t variable);
    void exchange(uint16_t first, uint16_t second);

    // The string arrays' blocks, for DIM, REDIM and ERASE.
    uint16_t allocate_string_array(uint32_t bytes, uint16_t descriptor) override;
    void free_string_array(uint16_t data) override;
    bool string_array_referenced(uint16_t data, uint16_t from) override { return m_heap.referenced(data, from); }
    void erase_string(uint16_t element) override { erase(element); }

    void release_strings_range(uint16_t from, uint16_t to);
    void release_near_range(uint16_t from, uint16_t to);
    // CLEAR; under CHAIN `kept_end` spares what descriptors from the soft-key strings up to it own.
    void release_program_data(std::optional<uint16_t> kept_end = std::nullopt);

    int32_t fre_number(int16_t n);
    int32_t fre_string(uint16_t descriptor);
    int32_t string_space_figure();

    // false, with nothing changed, when string space cannot give up the bytes.
    bool move_low_bound(uint16_t new_low);
    // Returns the high bound reached.
    uint16_t move_high_bound(uint16_t new_high);

    // Where the console keeps its soft-key strings' descriptors (they survive CLEAR).
    void set_soft_key_strings(uint16_t begin, uint16_t end) {
        m_soft_keys_begin = begin;
        m_soft_keys_end = end;
    }

private:
    uint16_t register_ax() const;
    uint16_t register_dx() const;

    core::Runtime& m_runtime;
    core::FarHeap& m_far_heap;
    StringSpace m_space;
    BlockHeap m_heap;
    TemporaryPool m_temporaries;
    uint16_t m_soft_keys_begin;
    uint16_t m_soft_keys_end;
    platform::FarAddress m_bounds_hook, m_init_hook, m_error_hook, m_clear_hook;
    platform::FarAddress m_free_if_temporary, m_free_from_level, m_release_strings, m_release_near,
        m_release_program_data;
};

}  // namespace basrun::strings
