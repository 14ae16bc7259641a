// A FileRecord lies in emulated memory, where a program can write anything: every damaged field
// ends in a BASIC error, never a host fault.

#include "files/file_record.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/basic_error.h"
#include "core/runtime.h"
#include "runtime/runtime_module.h"
#include "support/runtime_fixture.h"
#include "unit/files/raised.h"

namespace basrun::files {
namespace {

constexpr uint16_t NO_LEN = 0xFFFF;

class FileRecordTest : public ::testing::Test {
protected:
    void SetUp() override { m_run = basrun::testing::idle_program(); }
    runtime::RuntimeModule& module() { return *m_run->session->module(); }
    core::Runtime& rt() { return module().runtime(); }

    // A string in the scratch area nothing else uses here; its descriptor's offset.
    uint16_t text(const std::string& characters) {
        const uint16_t descriptor = core::state::subsystems, at = uint16_t(descriptor + 4);
        auto& memory = rt().memory();
        const uint16_t ds = rt().state().segment();
        for (size_t i = 0; i < characters.size(); ++i) memory.write8(ds, uint16_t(at + i), uint8_t(characters[i]));
        memory.write16(ds, descriptor, uint16_t(characters.size()));
        memory.write16(ds, uint16_t(descriptor + 2), at);
        return descriptor;
    }
    FileRecord open_console(int16_t number) {
        module().files.open_full(
            text("CONS:"), number, int16_t(NO_LEN),
            abi::open_mode_word(abi::OpenMode::Output, abi::OpenAccess::None, abi::OpenLock::None));
        return *module().files.table().file_lookup(number);
    }

    std::unique_ptr<basrun::testing::ProgramRun> m_run;
};

TEST_F(FileRecordTest, ADeviceCodeBeyondTheTableIsDeviceUnavailable) {
    const FileRecord record = open_console(1);
    EXPECT_EQ(record.device(), DeviceCode::Cons);
    for (const int8_t code : {int8_t(-10), int8_t(-128), int8_t(1), int8_t(127)}) {
        SCOPED_TRACE(int(code));
        record.set_device(DeviceCode(code));
        EXPECT_EQ(raised([&] { module().files.lof(1); }), abi::error::DEVICE_UNAVAILABLE);
        EXPECT_EQ(raised([&] { module().files.close({}); }), abi::error::DEVICE_UNAVAILABLE);
    }
}

// A short record made to look like a disk record: the fields past its end are not there.
TEST_F(FileRecordTest, FieldsPastTheRecordAreStringSpaceCorrupt) {
    const FileRecord record = open_console(2);
    ASSERT_LT(record.room(), abi::file_record::BUFFER);
    record.set_device(DeviceCode::Disk);
    EXPECT_EQ(raised([&] { module().files.lof(2); }), abi::error::STRING_SPACE_CORRUPT);
    EXPECT_EQ(raised([&] { module().files.loc(2); }), abi::error::STRING_SPACE_CORRUPT);
    EXPECT_EQ(raised([&] { (void)record.buffer_byte(0); }), abi::error::STRING_SPACE_CORRUPT);
}

TEST_F(FileRecordTest, ABufferIndexOrLengthPastTheBlockIsCaught) {
    auto& rt = this->rt();
    const uint16_t bytes = uint16_t(abi::file_record::BUFFER + 16);
    const FileRecord record = module().files.table().allocate(3, bytes);
    record.set_record_length(16);
    EXPECT_EQ(raised([&] { record.set_buffer_byte(15, 1); }), -1);
    EXPECT_EQ(raised([&] { record.set_buffer_byte(16, 1); }), abi::error::STRING_SPACE_CORRUPT);
    EXPECT_EQ(raised([&] { record.set_record_length(uint16_t(record.room())); }), abi::error::STRING_SPACE_CORRUPT);
    // A length written straight into memory, larger than the block.
    rt.memory().write16(rt.state().segment(), uint16_t(record.offset() + abi::file_record::RECORD_LENGTH), 0xFFFF);
    EXPECT_EQ(raised([&] { (void)record.buffer_byte(100); }), abi::error::STRING_SPACE_CORRUPT);
}

TEST_F(FileRecordTest, ACurrentFileThatNamesNoRecordIsCaught) {
    open_console(4);
    rt().state().set_current_file(0x1234);
    EXPECT_EQ(raised([&] { (void)module().files.table().current(); }), abi::error::STRING_SPACE_CORRUPT);
}

}  // namespace
}  // namespace basrun::files

namespace basrun::files {
namespace {

// ACCESS and the lock clauses need DOS 3: on DOS 2.10 OPEN refuses them before it looks at the
// name, while a plain OPEN goes on.
TEST(OpenOnDosTwo, AccessAndLockAreAnAdvancedFeature) {
    auto run = basrun::testing::idle_program(0x200, [](platform::MachineConfig& config) {
        config.dos_major = 2;
        config.dos_minor = 10;
    });
    auto& module = *run->session->module();
    auto& rt = module.runtime();
    const uint16_t descriptor = core::state::subsystems;
    rt.memory().write16(rt.state().segment(), descriptor, 0);  // the empty name: 52 once it is looked at
    const auto code_of = [&](abi::OpenAccess access, abi::OpenLock lock) {
        return raised([&] {
            module.files.open_full(descriptor, 1, -1, abi::open_mode_word(abi::OpenMode::Input, access, lock));
        });
    };
    EXPECT_EQ(code_of(abi::OpenAccess::Read, abi::OpenLock::None), abi::error::ADVANCED_FEATURE_UNAVAILABLE);
    EXPECT_EQ(code_of(abi::OpenAccess::None, abi::OpenLock::Shared), abi::error::ADVANCED_FEATURE_UNAVAILABLE);
    EXPECT_EQ(code_of(abi::OpenAccess::None, abi::OpenLock::None), abi::error::BAD_FILE_NAME_OR_NUMBER);
}

}  // namespace
}  // namespace basrun::files
