/*
 * Setters turn a letter into a slot index and ignore anything outside A to Z, while getters take
 * the 0-based number directly.
 */
#include "platform/dos/drive.h"

#include <cctype>

namespace basrun::platform {

namespace {

// 'c' and 'C' give 2, '1' gives -16, so callers must check the range.
int drive_index(char letter) { return std::toupper(static_cast<unsigned char>(letter)) - 'A'; }

}  // namespace

void DiskDrives::attach(char letter, std::unique_ptr<Drive> drive) {
    const int i = drive_index(letter);
    // Destroys the drive replaced, leaving pointers from drive() dangling; the slot's condition
    // stays.
    if (i >= 0 && i < COUNT) m_slots[size_t(i)].drive = std::move(drive);
}

void DiskDrives::set_condition(char letter, DriveCondition condition) {
    const int i = drive_index(letter);
    if (i >= 0 && i < COUNT) m_slots[size_t(i)].condition = condition;
}

Drive* DiskDrives::drive(uint8_t number) const { return number < COUNT ? m_slots[number].drive.get() : nullptr; }

DriveCondition DiskDrives::condition(uint8_t number) const {
    return number < COUNT ? m_slots[number].condition : DriveCondition::Ready;
}

}  // namespace basrun::platform
