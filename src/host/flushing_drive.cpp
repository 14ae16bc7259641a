/*
 * Wraps a drive and the files opened on it so that output still held in the shared OutputBuffer
 * reaches the host before an operation looks at or changes anything there. A call comes in through
 * FlushingDrive, which flushes, forwards it and passes the inner drive's result back; a successful
 * open returns a FlushingFile that treats its own calls the same way. Record locking is the
 * exception and is forwarded without a flush. Both wrappers own what they wrap but only refer to
 * the buffer, which must outlive them.
 */
#include "host/flushing_drive.h"

namespace basrun::host {

namespace {

using platform::DriveEntry;
using platform::DriveFile;
using platform::DrivePath;
using platform::Result;

class FlushingFile final : public DriveFile {
public:
    // Holds its own reference to the buffer rather than one to the drive wrapper that opened it.
    FlushingFile(std::unique_ptr<DriveFile> file, OutputBuffer& output) : m_file(std::move(file)), m_output(output) {}

    uint32_t size() override {
        // If 20 bytes bound for this file are still held back, the size asked for without this
        // flush would come out 20 too small.
        m_output.flush();
        return m_file->size();
    }
    size_t read(uint32_t position, std::span<uint8_t> into) override {
        m_output.flush();
        return m_file->read(position, into);
    }
    size_t write(uint32_t position, std::span<const uint8_t> bytes) override {
        // Held output was produced earlier than these bytes, so it has to land first to keep the
        // program's order.
        m_output.flush();
        return m_file->write(position, bytes);
    }
    void resize(uint32_t size) override {
        m_output.flush();
        m_file->resize(size);
    }
    Result<void> lock(uint32_t offset, uint32_t length) override { return m_file->lock(offset, length); }
    Result<void> unlock(uint32_t offset, uint32_t length) override { return m_file->unlock(offset, length); }
    bool locked_elsewhere(uint32_t offset, uint32_t length) override {
        return m_file->locked_elsewhere(offset, length);
    }
    void flush() override {
        m_output.flush();
        m_file->flush();
    }

private:
    std::unique_ptr<DriveFile> m_file;
    OutputBuffer& m_output;
};

class FlushingDrive final : public platform::Drive {
public:
    FlushingDrive(std::unique_ptr<platform::Drive> drive, OutputBuffer& output)
        : m_drive(std::move(drive)), m_output(output) {}

    Result<std::optional<DriveEntry>> find(DrivePath path) override {
        m_output.flush();
        return m_drive->find(path);
    }
    Result<std::vector<DriveEntry>> list(DrivePath directory) override {
        m_output.flush();
        return m_drive->list(directory);
    }
    Result<std::unique_ptr<DriveFile>> open(DrivePath path, platform::FileAccess access, platform::OpenMode mode,
                                            platform::ShareMode share) override {
        m_output.flush();
        auto file = m_drive->open(path, access, mode, share);
        // A failed open passes the inner drive's error on unchanged; only a real file gets
        // wrapped.
        if (!file) return platform::Failure{file.error()};
        return std::unique_ptr<DriveFile>(std::make_unique<FlushingFile>(std::move(file.value()), m_output));
    }
    Result<void> remove(DrivePath path) override {
        m_output.flush();
        return m_drive->remove(path);
    }
    Result<void> rename(DrivePath from, DrivePath to) override {
        m_output.flush();
        return m_drive->rename(from, to);
    }
    Result<void> set_read_only(DrivePath path, bool read_only) override {
        m_output.flush();
        return m_drive->set_read_only(path, read_only);
    }
    Result<void> make_directory(DrivePath path) override {
        m_output.flush();
        return m_drive->make_directory(path);
    }
    Result<void> remove_directory(DrivePath path) override {
        m_output.flush();
        return m_drive->remove_directory(path);
    }
    platform::DriveSpace space() override {
        // Held bytes take up room once written, so they go out before the space is measured.
        m_output.flush();
        return m_drive->space();
    }

private:
    std::unique_ptr<platform::Drive> m_drive;
    OutputBuffer& m_output;
};

}  // namespace

std::unique_ptr<platform::Drive> flushing_drive(std::unique_ptr<platform::Drive> drive, OutputBuffer& output) {
    return std::make_unique<FlushingDrive>(std::move(drive), output);
}

}  // namespace basrun::host
