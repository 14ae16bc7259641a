/*
 * Ties string space, the block heap and the temporary records together behind the routines
 * compiled code calls for assignment, exchange and FRE, and behind the hooks the core runs.
 * bind_routines() has to run before fill_hook_slots(), which publishes the addresses it obtained,
 * and set_bounds() before initialise(), which lays out the area between the bounds. An assigned
 * value passes through a temporary, whose block changes hands by rewriting the descriptor and the
 * back-pointer, not by copying again. The release routines work from the blocks instead and judge
 * each by the address of its owning descriptor.
 */
#include "strings/strings_component.h"

#include <algorithm>

#include "abi/conventions.h"
#include "abi/routines.h"
#include "core/basic_error.h"
#include "core/far_heap.h"
#include "core/hook_lists.h"
#include "core/message_table.h"
#include "core/module_views.h"
#include "core/runtime.h"
#include "platform/cpu/cpu.h"
#include "platform/cpu/native_call.h"
#include "strings/string_descriptor.h"

namespace basrun::strings {

namespace {
namespace routine = abi::routine;
constexpr int32_t STACK_RESERVE = 384;
}  // namespace

// m_space is built before m_heap and just keeps the reference. The soft-key range starts empty
// (begin equals end), so until set_soft_key_strings() runs, release_program_data() without
// kept_end spares nothing.
Strings::Strings(core::Runtime& runtime, core::FarHeap& far_heap)
    : m_runtime(runtime),
      m_far_heap(far_heap),
      m_space(runtime, m_heap),
      m_heap(runtime, m_space, far_heap),
      m_temporaries(runtime, m_space),
      m_soft_keys_begin(core::RUNTIME_STATE_SIZE),
      m_soft_keys_end(core::RUNTIME_STATE_SIZE) {}

uint16_t Strings::register_ax() const { return m_runtime.cpu().regs().ax(); }
uint16_t Strings::register_dx() const { return m_runtime.cpu().regs().dx(); }

// Routines bound with bind() get their arguments as typed parameters; those from
// bind_direct_routine() get none and read AX and DX, or the runtime state, when they run.
void Strings::bind_routines() {
    using platform::far_routine;
    auto& rt = m_runtime;
    rt.bind(routine::STRING_ASSIGN,
            far_routine([this](uint16_t source, uint16_t destination) { string_assign(source, destination); }));
    rt.bind(routine::COPY_TO_TEMPORARY, far_routine([this](uint16_t descriptor) -> uint16_t {
                return m_temporaries.copy_to_temporary(descriptor);
            }));
    rt.bind(routine::ERASE_STRING, far_routine([this](uint16_t variable) { erase(variable); }));
    rt.bind(routine::TRANSFER_TO_TEMPORARY,
            far_routine([this](uint16_t variable) -> uint16_t { return transfer_to_temporary(variable); }));
    rt.bind(routine::EXCHANGE_DESCRIPTORS,
            far_routine([this](uint16_t first, uint16_t second) { exchange(first, second); }));
    rt.bind(routine::FRE_NUMBER, far_routine([this](int16_t n) -> int32_t { return fre_number(n); }));
    rt.bind(routine::FRE_STRING,
            far_routine([this](uint16_t descriptor) -> int32_t { return fre_string(descriptor); }));

    m_bounds_hook = rt.bind_direct_routine("string space bounds", [this] { set_bounds(); });
    m_init_hook = rt.bind_direct_routine("string space initialisation", [this] { initialise(); });
    // The level comes from the runtime state, not from AX: temporaries of the current nesting
    // level and deeper go, those of outer levels stay.
    m_error_hook = rt.bind_direct_routine("free the temporaries of the level", [this] {
        m_temporaries.free_temporaries_from_level(int16_t(m_runtime.state().nesting_level()));
    });
    m_clear_hook = rt.bind_direct_routine("release program strings", [this] { release_program_data(); });
    m_free_if_temporary =
        rt.bind_direct_routine("free_if_temporary", [this] { m_temporaries.free_if_temporary(register_ax()); });
    m_free_from_level = rt.bind_direct_routine(
        "free_temporaries_from_level", [this] { m_temporaries.free_temporaries_from_level(int16_t(register_ax())); });
    m_release_strings = rt.bind_direct_routine("release_strings_range",
                                               [this] { release_strings_range(register_ax(), register_dx()); });
    m_release_near =
        rt.bind_direct_routine("release_near_range", [this] { release_near_range(register_ax(), register_dx()); });
    m_release_program_data = rt.bind_direct_routine("release_program_data", [this] { release_program_data(); });
}

void Strings::fill_hook_slots() {
    auto& s = m_runtime.state();
    s.set_far_at(core::hook_slot(core::HookSlot::StartupStringSpaceBounds), m_bounds_hook);
    s.set_far_at(core::hook_slot(core::HookSlot::InitStringSpace), m_init_hook);
    s.set_far_at(core::hook_slot(core::HookSlot::ErrorFreeTemporaries), m_error_hook);
    s.set_far_at(core::hook_slot(core::HookSlot::ClearBeforeProgramStrings), m_clear_hook);
    s.set_free_if_temporary(m_free_if_temporary);
    s.set_free_temporaries_from_level(m_free_from_level);
    s.set_release_strings_range(m_release_strings);
    s.set_release_near_range(m_release_near);
    s.set_release_program_data(m_release_program_data);
}

void Strings::set_torture(Torture torture) { m_space.set_torture(torture); }

void Strings::set_bounds() {
    auto& s = m_runtime.state();
    const uint16_t low = s.stack_top();
    // Rounding down to even keeps this at FFFEh or less, so the high + 1 that initialise()
    // computes cannot wrap to 0.
    uint16_t high = uint16_t(s.segment_last_offset() & ~1u);
    if (m_space.torture() == Torture::On && high > low && high - low > TORTURE_AREA_BYTES)
        high = uint16_t(low + TORTURE_AREA_BYTES);
    // With high - low at least BOUNDARY_GAP - 1, the string end that initialise() computes, high +
    // 1 - BOUNDARY_GAP, does not fall below low.
    if (high < low || high - low < SMALLEST_NEAR_AREA)
        core::raise_error(m_runtime, abi::message::STARTUP_OUT_OF_MEMORY);
    s.set_near_low_bound(low);
    s.set_near_high_bound(high);
}

// The high bound is inclusive and the heap's top exclusive, hence the + 1. Old strings and
// temporaries are dropped without being freed one by one, which works because string space and the
// records are laid out afresh together.
void Strings::initialise() {
    auto& s = m_runtime.state();
    const uint16_t top = uint16_t(s.near_high_bound() + 1);
    m_heap.reset(top);
    m_space.reset(s.near_low_bound(), uint16_t(top - BOUNDARY_GAP));
    m_temporaries.reset();
    s.set_nesting_level(0);
}

void Strings::string_assign(uint16_t source, uint16_t destination) {
    auto& memory = m_runtime.memory();
    const uint16_t ds = m_runtime.state().segment();
    const uint16_t value = m_temporaries.copy_to_temporary(source);
    // The old value goes after the copy exists, so assigning a variable to itself works, and
    // running out of temporary records leaves the destination as it was.
    m_space.string_free(destination);
    const StringDescriptor from(memory, ds, value), to(memory, ds, destination);
    to.set(from.length(), from.address());
    // The temporary's block becomes the destination's, so its header must name the new owner; an
    // empty value has no block to mark.
    if (from.length() != 0) m_space.set_owner(from.address(), destination);
    // No string_free() here, since the block now belongs to the destination. This comes last
    // because release_record() overwrites the first word of the descriptor read above.
    if (m_temporaries.is_temporary(value)) m_temporaries.release_record(value);
}

// Only the length is cleared here, so readers must take length 0 as empty and not rely on the
// address word.
void Strings::erase(uint16_t variable) {
    m_space.string_free(variable);
    StringDescriptor(m_runtime.memory(), m_runtime.state().segment(), variable).set_length(0);
}

uint16_t Strings::transfer_to_temporary(uint16_t variable) {
    const uint16_t copy = m_temporaries.copy_to_temporary(variable);
    // copy_to_temporary() returns its argument when that is already a temporary; erasing it then
    // would free the very string being returned.
    if (copy != variable) erase(variable);
    return copy;
}

uint16_t Strings::allocate_string_array(uint32_t bytes, uint16_t descriptor) {
    return m_heap.heap_alloc(BLOCK_STRING_ARRAY, bytes, descriptor);
}

void Strings::free_string_array(uint16_t data) { m_heap.heap_free(data); }

void Strings::exchange(uint16_t first, uint16_t second) {
    auto& memory = m_runtime.memory();
    const uint16_t ds = m_runtime.state().segment();
    const StringDescriptor a(memory, ds, first), b(memory, ds, second);
    // A FIELD binding goes with the value: the lists name the descriptor that holds it.
    const bool first_field = m_space.names_field(first), second_field = m_space.names_field(second);
    constexpr uint16_t NO_DESCRIPTOR = 1;  // odd: never a descriptor's address
    // With both bound, the first entry is parked on the odd value while the second moves. For
    // descriptors 1000h and 1010h the steps are 1000h to 1, 1010h to 1000h, 1 to 1010h; moving
    // 1000h straight to 1010h would leave two entries that cannot be told apart.
    if (first_field) m_space.move_field_binding(first, NO_DESCRIPTOR);
    if (second_field) m_space.move_field_binding(second, first);
    if (first_field) m_space.move_field_binding(NO_DESCRIPTOR, second);
    const uint16_t length = a.length(), address = a.address();
    a.set(b.length(), b.address());
    b.set(length, address);
    // Characters in a file buffer have no block header, so writing an owner at address - 2 would
    // damage other bytes; hence the range test.
    for (const StringDescriptor& d : {a, b}) {
        const auto& s = m_runtime.state();
        if (d.length() != 0 && d.address() >= s.string_start() && d.address() < s.string_end())
            m_space.set_owner(d.address(), d.location());
    }
}

// Frees blocks by owner and leaves the descriptors unwritten, so they still hold their old length
// and address afterwards. Owners at or above heap_bottom, such as array elements in the block
// heap, are passed over.
void Strings::release_strings_range(uint16_t from, uint16_t to) {
    const uint16_t heap_bottom = m_runtime.state().heap_bottom();
    m_space.for_each_used([&](uint16_t block, uint16_t descriptor) {
        if (descriptor >= from && descriptor < to && descriptor < heap_bottom) {
            const StringDescriptor owner(m_runtime.memory(), m_runtime.state().segment(), descriptor);
            // The size comes from the owner's length: 5 characters take 2 + 6 = 8 bytes, 4 take 2
            // + 4 = 6.
            m_space.make_block_free(block, used_block_size(owner.length()));
        }
    });
}

// Complements release_strings_range(): it handles field bindings and string arrays whose
// descriptors lie in [from, to), not the strings of plain variables.
void Strings::release_near_range(uint16_t from, uint16_t to) {
    m_heap.for_each_block([&](const HeapBlock& block) {
        if (block.type() == BLOCK_FILE) {
            const StringDescriptor list(m_runtime.memory(), m_runtime.state().segment(), block.field_list());
            // Two bytes per entry, taken from the last down, so dropping one does not disturb the
            // indices still to come. The address is read again each time because the list is
            // itself a string.
            for (uint16_t i = uint16_t(list.length() / 2); i-- > 0;) {
                const uint16_t field = m_space.word(uint16_t(list.address() + 2 * i));
                if (field >= from && field < to) m_space.drop_field_binding(block.field_list(), field);
            }
        } else if (block.type() == BLOCK_STRING_ARRAY && block.owner() >= from && block.owner() < to) {
            m_heap.heap_free(block.data());
        }
    });
}

void Strings::release_program_data(std::optional<uint16_t> kept_end) {
    auto& s = m_runtime.state();
    auto& memory = m_runtime.memory();
    const uint16_t ds = s.segment();
    const uint16_t spared_end = kept_end.value_or(m_soft_keys_end);
    // A kept_end below the soft keys' end does not shorten their range: with soft keys at 100 to
    // 120, kept_end 300 spares 100 to 300, while 110 still spares 100 to 120.
    const auto spared = [&](uint16_t descriptor) {
        return descriptor >= m_soft_keys_begin && descriptor < std::max(spared_end, m_soft_keys_end);
    };
    m_heap.for_each_block([&](const HeapBlock& block) {
        if (block.type() == BLOCK_STRING_ARRAY && !spared(block.owner())) m_heap.heap_free(block.data());
        if (block.type() != BLOCK_FILE) return;
        const StringDescriptor list(memory, ds, block.field_list());
        for (uint16_t i = uint16_t(list.length() / 2); i-- > 0;) {
            const uint16_t field = m_space.word(uint16_t(list.address() + 2 * i));
            if (spared(field)) continue;
            m_space.drop_field_binding(block.field_list(), field);
            // The variable pointed into the file's buffer and owns no block, so once unbound it is
            // simply made empty.
            StringDescriptor(memory, ds, field).set(0, 0);
        }
    });
    // The lowest signed level takes in all live temporaries. They go before the walk below, which
    // could otherwise free a block while its record still counted as live.
    m_temporaries.free_temporaries_from_level(INT16_MIN);
    const uint16_t variables = core::ModuleHeader(memory, s.main_header().segment).variables();
    const uint16_t heap_bottom = s.heap_bottom();
    m_space.for_each_used([&](uint16_t block, uint16_t descriptor) {
        // Owners between the soft keys and the main module's variables, or from heap_bottom up,
        // keep their strings.
        const bool owned = descriptor < m_soft_keys_begin || (descriptor >= variables && descriptor < heap_bottom);
        if (owned && !spared(descriptor))
            m_space.make_block_free(block, used_block_size(StringDescriptor(memory, ds, descriptor).length()));
    });
}

// Asking for the figure moves strings and heap blocks, so character addresses held across the call
// go stale. After the compactions the free space is read from the rover block.
int32_t Strings::string_space_figure() {
    m_space.string_compact();
    m_heap.heap_compact();
    m_heap.give_bottom_to_strings();
    const auto& s = m_runtime.state();
    if (s.rover() >= s.string_end()) return 0;
    const uint16_t header = m_space.word(s.rover());
    // A free header is the block size - 1, and a string needs 2 bytes for its own header: a block
    // of 100 bytes has header 99 and yields 98.
    return is_free_header(header) ? int32_t(header) - 1 : 0;
}

int32_t Strings::fre_number(int16_t n) {
    if (n == -2) {
        const auto& s = m_runtime.state();
        const uint16_t sp = m_runtime.cpu().regs().sp();
        int32_t count = 0;
        // Counts the words from the stack bottom that still hold the fill pattern, which rises by
        // 2 per word; the first mismatch marks the deepest use so far.
        for (uint32_t at = s.stack_bottom(); at + 2 <= sp; at += 2, ++count)
            if (m_space.word(uint16_t(at)) != uint16_t(abi::STACK_FILL_FIRST + 2 * count)) break;
        // The reserve is not offered to the program, so the result can be negative: 300 untouched
        // words give 600 - 384 = 216, 100 give -184.
        return 2 * count - STACK_RESERVE;
    }
    if (n == -1) {
        // The bytes free between the data segment and the far heap, once it is packed.
        m_far_heap.pack();
        return int32_t(m_far_heap.free_paragraphs_above_data()) * 16 + string_space_figure();
    }
    return string_space_figure();
}

int32_t Strings::fre_string(uint16_t descriptor) {
    // Freed first, so that the bytes of a temporary argument count as free; a variable's string is
    // left alone.
    m_temporaries.free_if_temporary(descriptor);
    return string_space_figure();
}

bool Strings::move_low_bound(uint16_t new_low) {
    auto& s = m_runtime.state();
    const uint16_t low = s.near_low_bound();
    if (new_low < low) {
        m_space.lower_start(uint16_t(low - new_low));
    } else if (new_low > low) {
        // Raising the bound needs free space at the strings' end, so all that can be gathered is
        // gathered first. If it is still too little, the bound stays, though the compactions have
        // already run.
        m_space.string_compact();
        m_heap.heap_compact();
        m_heap.give_bottom_to_strings();
        if (!m_space.raise_start(uint16_t(new_low - low))) return false;
    }
    s.set_near_low_bound(new_low);
    return true;
}

// Converts between the inclusive bound and the heap's exclusive top, as initialise() does.
uint16_t Strings::move_high_bound(uint16_t new_high) { return uint16_t(m_heap.move_top(uint16_t(new_high + 1)) - 1); }

}  // namespace basrun::strings
