/*
 * Keeps a fixed pool of string descriptors for intermediate values, each tagged with the nesting
 * level that made it. Free records form a linked list through their first word, and a live record
 * owns a block in string space. Values enter through temp_alloc() and leave either by being freed
 * with their characters or, when the block has been handed to another owner, by release_record()
 * alone. Allocation may move strings, so addresses are read after it.
 */
#include "strings/temporaries.h"

#include "core/basic_error.h"
#include "core/runtime.h"
#include "strings/string_descriptor.h"
#include "strings/string_space.h"

namespace basrun::strings {

namespace {
// Offset of the level word, just past the descriptor's two words.
constexpr uint16_t LEVEL = 4;
constexpr uint16_t record_address(uint16_t index) {
    return uint16_t(core::state::temporaries + index * TEMPORARY_BYTES);
}
}  // namespace

uint16_t TemporaryPool::word(uint16_t address) const { return m_runtime.state().word_at(address); }
void TemporaryPool::set_word(uint16_t address, uint16_t value) const { m_runtime.state().set_word_at(address, value); }

// Links the records in index order, 0 ending the list. Blocks owned by live records are not freed,
// so string space has to be reset along with the pool.
void TemporaryPool::reset() {
    for (uint16_t i = 0; i < TEMPORARY_COUNT; ++i) {
        set_word(record_address(i), i + 1 < TEMPORARY_COUNT ? record_address(uint16_t(i + 1)) : 0);
        set_word(uint16_t(record_address(i) + 2), 0);
        set_word(uint16_t(record_address(i) + LEVEL), FREE_LEVEL);
    }
    m_runtime.state().set_temporary_free_list(record_address(0));
    m_runtime.state().set_word_at(core::state::empty_descriptor, 0);
    m_runtime.state().set_word_at(core::state::empty_descriptor + 2, 0);
}

bool TemporaryPool::is_temporary(uint16_t descriptor) const {
    return descriptor >= record_address(0) && descriptor < record_address(TEMPORARY_COUNT) &&
           (descriptor - record_address(0)) % TEMPORARY_BYTES == 0;
}

bool TemporaryPool::is_live_temporary(uint16_t descriptor) const {
    return is_temporary(descriptor) && owner_level(descriptor) != FREE_LEVEL;
}

uint16_t TemporaryPool::owner_level(uint16_t record) const { return word(uint16_t(record + LEVEL)); }

uint16_t TemporaryPool::records_in_use() const {
    uint16_t count = 0;
    for (uint16_t i = 0; i < TEMPORARY_COUNT; ++i)
        if (owner_level(record_address(i)) != FREE_LEVEL) ++count;
    return count;
}

NewTemporary TemporaryPool::temp_alloc(uint16_t length) {
    auto& s = m_runtime.state();
    // Empty strings share one descriptor and use no record, so a result of temp_alloc() need not
    // be a temporary.
    if (length == 0) return {core::state::empty_descriptor, 0};
    if (s.temporary_free_list() == 0) core::raise_error(m_runtime, abi::error::STRING_FORMULA_TOO_COMPLEX);
    // Allocated before a record is taken: if this raises an error, the free list is still whole.
    const uint16_t characters = m_strings.string_alloc(length);
    const uint16_t record = s.temporary_free_list();
    // The link must be read before the next line writes the descriptor over it.
    s.set_temporary_free_list(word(record));
    StringDescriptor(m_runtime.memory(), s.segment(), record).set(length, characters);
    set_word(uint16_t(record + LEVEL), s.nesting_level());
    m_strings.set_owner(characters, record);
    return {record, characters};
}

// The source must not lie in string space, because temp_alloc() may move strings before the bytes
// are copied.
uint16_t TemporaryPool::temporary_from_bytes(platform::FarAddress source, uint16_t length) {
    const NewTemporary made = temp_alloc(length);
    auto& memory = m_runtime.memory();
    m_runtime.charge_bytes(length);
    memory.move_bytes({m_runtime.state().segment(), made.characters}, source, length);
    return made.descriptor;
}

// The caller keeps offset + length within the source; nothing here checks it. A temporary source
// is used up, even when length is 0, but not until its characters are copied.
uint16_t TemporaryPool::substring(uint16_t descriptor, uint16_t offset, uint16_t length) {
    const NewTemporary made = temp_alloc(length);
    auto& memory = m_runtime.memory();
    const uint16_t ds = m_runtime.state().segment();
    if (length != 0) {
        // Read only now: the allocation may have moved the source.
        const uint16_t from = uint16_t(StringDescriptor(memory, ds, descriptor).address() + offset);
        m_runtime.charge_bytes(length);
        memory.move_bytes({ds, made.characters}, {ds, from}, length);
    }
    free_if_temporary(descriptor);
    return made.descriptor;
}

uint16_t TemporaryPool::copy_to_temporary(uint16_t descriptor) {
    // A temporary is passed through uncopied, so the caller takes over the same record.
    if (is_temporary(descriptor)) return descriptor;
    const StringDescriptor source(m_runtime.memory(), m_runtime.state().segment(), descriptor);
    return substring(descriptor, 0, source.length());
}

// Leaves the characters alone: the caller has freed the block or given it a new owner. Releasing a
// record that already heads the list would link it to itself.
void TemporaryPool::release_record(uint16_t record) {
    auto& s = m_runtime.state();
    set_word(record, s.temporary_free_list());
    set_word(uint16_t(record + LEVEL), FREE_LEVEL);
    s.set_temporary_free_list(record);
}

void TemporaryPool::free_if_temporary(uint16_t descriptor) {
    if (!is_live_temporary(descriptor)) return;
    // string_free() needs the descriptor intact, so it precedes release_record(), which puts the
    // link over its first word.
    m_strings.string_free(descriptor);
    release_record(descriptor);
}

void TemporaryPool::free_temporaries_from_level(int16_t level) {
    for (uint16_t i = 0; i < TEMPORARY_COUNT; ++i) {
        const uint16_t record = record_address(i);
        const uint16_t owner = owner_level(record);
        // Levels compare as signed numbers, and FREE_LEVEL is ruled out first because it is a
        // mark, not a level. With level 2, records of levels 2 and 3 go and one of level 0 stays.
        if (owner == FREE_LEVEL || int16_t(owner) < level) continue;
        m_strings.string_free(record);
        release_record(record);
    }
}

}  // namespace basrun::strings
