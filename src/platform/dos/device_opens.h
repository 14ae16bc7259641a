#pragma once
// The system file table entries of a character device's opens by name: every open an entry of
// its own, from FIRST on, shared by the handles duplicated from it and freed with the last of
// them.

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdint>
#include <optional>
#include <utility>

#include "platform/dos/dos_error.h"

namespace basrun::platform {

template <typename File, uint8_t FIRST, uint8_t COUNT>
class DeviceOpens {
public:
    static constexpr uint8_t FIRST_ENTRY = FIRST;
    static constexpr uint8_t ENTRY_END = FIRST + COUNT;

    // A new entry, referenced once. Error 4 when the table is full.
    Result<uint8_t> add(File file) {
        auto free = std::find_if(m_slots.begin(), m_slots.end(), [](const Slot& s) { return !s.file; });
        if (free == m_slots.end()) return Failure{DosError::TooManyOpenFiles};
        free->file.emplace(std::move(file));
        free->references = 1;
        return uint8_t(FIRST_ENTRY + (free - m_slots.begin()));
    }
    // The open behind an entry; null for entries that are not this table's.
    File* file(uint8_t entry) {
        if (entry < FIRST_ENTRY || entry >= ENTRY_END) return nullptr;
        Slot& slot = m_slots[entry - FIRST_ENTRY];
        return slot.file ? &*slot.file : nullptr;
    }
    bool holds(uint8_t entry) const {
        return entry >= FIRST_ENTRY && entry < ENTRY_END && m_slots[entry - FIRST_ENTRY].file.has_value();
    }
    void add_reference(uint8_t entry) {
        assert(holds(entry));
        ++m_slots[entry - FIRST_ENTRY].references;
    }
    void release(uint8_t entry) {
        assert(holds(entry));
        Slot& slot = m_slots[entry - FIRST_ENTRY];
        if (--slot.references == 0) slot.file.reset();
    }

private:
    struct Slot {
        std::optional<File> file;
        int references = 0;
    };
    std::array<Slot, COUNT> m_slots;
};

}  // namespace basrun::platform
