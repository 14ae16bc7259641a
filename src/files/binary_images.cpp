/*
 * Saves a block of memory to a file behind a small header and loads it back, for the BSAVE and
 * BLOAD statements. Both open internal channel 0 through Files, then read or write the DOS handle
 * directly while the file table guards the record. The header passes through one shared area of
 * the runtime state, so its contents last only until the next save or load. Each transfer is
 * bracketed: guard set, bytes moved, guard cleared, channel closed; a failed save leaves through
 * abandon_channel() instead.
 */
#include "files/binary_images.h"

#include <array>

#include "abi/routines.h"
#include "core/basic_error.h"
#include "core/runtime.h"
#include "files/files.h"
#include "files/open_state.h"
#include "platform/cpu/native_call.h"
#include "platform/dos/dos_kernel.h"

namespace basrun::files {

namespace {

namespace routine = abi::routine;
namespace error = abi::error;
using abi::OpenAccess;
using abi::OpenLock;

constexpr uint8_t CHANNEL_ZERO = 0;
constexpr int16_t BYTE_RECORDS = 1;
// The identification byte sits at 0, so the words fall on odd offsets: 1, 3 and 5, ending at 7,
// which is IMAGE_HEADER_BYTES.
constexpr uint16_t HEADER_SEGMENT = 1;
constexpr uint16_t HEADER_OFFSET = 3;
constexpr uint16_t HEADER_LENGTH = 5;

}  // namespace

ImageHeader BinaryImages::header() const {
    const auto& s = m_runtime.state();
    const uint16_t at = core::state::image_header;
    return {s.word_at(uint16_t(at + HEADER_SEGMENT)), s.word_at(uint16_t(at + HEADER_OFFSET)),
            s.word_at(uint16_t(at + HEADER_LENGTH))};
}

void BinaryImages::set_header(const ImageHeader& header) const {
    auto& s = m_runtime.state();
    const uint16_t at = core::state::image_header;
    s.set_byte_at(at, IMAGE_IDENTIFICATION);
    s.set_word_at(uint16_t(at + HEADER_SEGMENT), header.segment);
    s.set_word_at(uint16_t(at + HEADER_OFFSET), header.offset);
    s.set_word_at(uint16_t(at + HEADER_LENGTH), header.length);
}

// DOS 2 knows neither ACCESS nor sharing modes: the channel is opened by its mode alone.
FileRecord BinaryImages::open_channel(uint16_t name, abi::OpenMode mode, OpenAccess access, OpenLock lock) {
    const bool shares = dos_version_major(m_runtime) >= 3;
    m_files.open_full(name, INTERNAL_CHANNEL, BYTE_RECORDS,
                      abi::open_mode_word(mode, shares ? access : OpenAccess::None, shares ? lock : OpenLock::None));
    // The open returns no record, so it is looked up by channel number; finding none right after a
    // successful open is an internal error.
    const auto record = m_files.table().file_lookup(CHANNEL_ZERO);
    if (!record) core::raise_error(m_runtime, error::INTERNAL_ERROR);
    m_files.table().set_current(*record);
    return *record;
}

void BinaryImages::close_channel() {
    const int16_t channel[] = {CHANNEL_ZERO};
    m_files.close(channel);
}

// Does not return. abandon_file() takes no argument, so the record goes to guard() first, and the
// current file is cleared before the raise because nothing after it runs.
void BinaryImages::abandon_channel(const FileRecord& record, uint8_t code) {
    auto& table = m_files.table();
    table.guard(record.handle(), record);
    table.abandon_file();
    table.set_current(std::nullopt);
    core::raise_error(m_runtime, code);
}

// The transfers are DOS's own on the channel's handle (OPEN gives channel 0 no device of the
// run-time's), so that a failed one is this statement's error, not the access mapping of a
// file statement. A critical error still comes through the handler, which abandons the channel.
void BinaryImages::bsave(uint16_t name, uint16_t offset, uint16_t length) {
    auto& rt = m_runtime;
    // The block comes from the DEF SEG segment, which is also stored in the header so that a BLOAD
    // without an offset puts it back in the same place.
    const uint16_t segment = rt.state().def_seg();
    set_header({segment, offset, length});
    const FileRecord record = open_channel(name, abi::OpenMode::Output, OpenAccess::Write, OpenLock::LockReadWrite);
    auto& memory = rt.memory();
    const std::vector<uint8_t> parts[] = {
        memory.read_vector(rt.state().segment(), core::state::image_header, IMAGE_HEADER_BYTES),
        memory.read_vector(segment, offset, length),
    };
    for (const auto& bytes : parts) {
        m_files.table().guard(record.handle(), record);
        // DOS reports a full disk as a successful write with a smaller count, so the count is
        // compared as well as the result. Saving 16 bytes takes two writes, 7 and then 16.
        const auto written = rt.dos().write(record.handle(), bytes);
        if (!written || written.value() != bytes.size()) abandon_channel(record, error::DISK_FULL);
    }
    m_files.table().guard(std::nullopt, std::nullopt);
    close_channel();
}

void BinaryImages::bload(uint16_t name, uint16_t offset, bool offset_given) {
    auto& rt = m_runtime;
    const FileRecord record = open_channel(name, abi::OpenMode::Input, OpenAccess::Read, OpenLock::LockWrite);
    auto& dos = rt.dos();
    auto& memory = rt.memory();
    const uint16_t handle = record.handle();
    m_files.table().guard(handle, record);
    std::array<uint8_t, IMAGE_HEADER_BYTES> header_bytes{};
    const auto header_read = dos.read(handle, header_bytes);
    bool complete = header_read && header_read.value() == IMAGE_HEADER_BYTES;
    // The header must reach image_header before header() can decode it from there.
    if (complete) {
        memory.write_bytes(rt.state().segment(), core::state::image_header, header_bytes);
        const ImageHeader saved = header();
        // A given offset switches both halves of the address: the segment then comes from DEF SEG
        // and the saved one is ignored.
        const uint16_t segment = offset_given ? rt.state().def_seg() : saved.segment;
        const uint16_t target = offset_given ? offset : saved.offset;
        std::vector<uint8_t> bytes(saved.length);
        const auto read = dos.read(handle, bytes);
        complete = read && read.value() == saved.length;
        // A short file still loads what it has: with a saved length of 4000 and only 100 bytes
        // behind the header, those 100 are stored and the error follows.
        if (read)
            memory.write_bytes(segment, target, std::span(bytes).first(std::min<size_t>(read.value(), bytes.size())));
    }
    m_files.table().guard(std::nullopt, std::nullopt);
    close_channel();
    // Raised last, since raise_error() does not return and the channel must already be closed.
    if (!complete) core::raise_error(rt, error::BAD_FILE_MODE);
}

void BinaryImages::bind_routines() {
    using platform::far_routine;
    auto& rt = m_runtime;
    rt.bind(routine::BLOAD,
            far_routine([this](uint16_t name, uint16_t offset, uint16_t given) { bload(name, offset, given != 0); }));
    rt.bind(routine::BSAVE,
            far_routine([this](uint16_t name, uint16_t offset, uint16_t length) { bsave(name, offset, length); }));
}

}  // namespace basrun::files
