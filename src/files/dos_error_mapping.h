#pragma once
// The BASIC error a statement raises for the DOS error of its own DOS call: a few codes named
// by the statement, one error for every other code.

#include <algorithm>
#include <cstdint>
#include <span>

#include "abi/errors.h"
#include "platform/dos/dos_error.h"

namespace basrun::files {

struct DosErrorRow {
    platform::DosError dos;
    uint8_t basic;
};

class DosErrorMapping {
public:
    constexpr DosErrorMapping(std::span<const DosErrorRow> rows, uint8_t otherwise)
        : m_rows(rows), m_otherwise(otherwise) {}
    constexpr uint8_t basic_error(platform::DosError dos) const {
        const auto row =
            std::find_if(m_rows.begin(), m_rows.end(), [dos](const DosErrorRow& r) { return r.dos == dos; });
        return row == m_rows.end() ? m_otherwise : row->basic;
    }

private:
    std::span<const DosErrorRow> m_rows;
    uint8_t m_otherwise;
};

namespace dos_error_rows {
using platform::DosError;
namespace error = abi::error;
constexpr DosErrorRow ACCESS_DENIED[] = {{DosError::AccessDenied, error::PATH_FILE_ACCESS_ERROR}};
constexpr DosErrorRow NAME[] = {
    {DosError::FileNotFound, error::FILE_NOT_FOUND},
    {DosError::PathNotFound, error::PATH_NOT_FOUND},
    {DosError::AccessDenied, error::FILE_ALREADY_EXISTS},
    {DosError::NotSameDevice, error::RENAME_ACROSS_DISKS},
};
}  // namespace dos_error_rows

// KILL's delete.
constexpr DosErrorMapping KILL_ERRORS{dos_error_rows::ACCESS_DENIED, abi::error::FILE_NOT_FOUND};
// NAME's rename.
constexpr DosErrorMapping NAME_ERRORS{dos_error_rows::NAME, abi::error::ILLEGAL_FUNCTION_CALL};
// CHDIR, MKDIR and RMDIR.
constexpr DosErrorMapping DIRECTORY_ERRORS{dos_error_rows::ACCESS_DENIED, abi::error::PATH_NOT_FOUND};

}  // namespace basrun::files
