#pragma once
// BLOAD and BSAVE: a block of memory in a file behind a 7-byte header (FDh, then the block's
// segment, offset and length as words), moved through the internal channel 0 by the DOS handle
// OPEN gives it. The header travels through image_header in the RuntimeState.
//
// Neither statement leaves channel 0 open: BLOAD closes it before it reports a short file (54),
// and BSAVE before it reports a failed or short write (61), so the next BLOAD or BSAVE finds
// the channel free instead of raising 55.

#include <cstdint>
#include <vector>

#include "abi/file_record.h"
#include "files/file_record.h"

namespace basrun::core {
class Runtime;
}

namespace basrun::files {

class Files;

constexpr uint8_t IMAGE_IDENTIFICATION = 0xFD;
constexpr uint16_t IMAGE_HEADER_BYTES = 7;

struct ImageHeader {
    uint16_t segment;
    uint16_t offset;
    uint16_t length;
};

class BinaryImages {
public:
    BinaryImages(core::Runtime& runtime, Files& files) : m_runtime(runtime), m_files(files) {}
    void bind_routines();

    void bload(uint16_t name, uint16_t offset, bool offset_given);
    void bsave(uint16_t name, uint16_t offset, uint16_t length);

private:
    // Channel 0 opened on `name` (".BAS" when it has no extension) and made the current file.
    FileRecord open_channel(uint16_t name, abi::OpenMode mode, abi::OpenAccess access, abi::OpenLock lock);
    // Closes channel 0 and leaves no current file.
    void close_channel();
    // Releases channel 0 without a close that could fail again, then raises `code`.
    [[noreturn]] void abandon_channel(const FileRecord& record, uint8_t code);
    ImageHeader header() const;
    void set_header(const ImageHeader& header) const;

    core::Runtime& m_runtime;
    Files& m_files;
};

}  // namespace basrun::files
