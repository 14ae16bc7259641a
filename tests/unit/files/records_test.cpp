// PUT on a DOS character device opened for BINARY or RANDOM: every byte goes out in order,
// LOF counts them, and LOC still follows the record numbers and places given.

#include "files/records.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/basic_error.h"

#include "core/runtime.h"
#include "runtime/runtime_module.h"
#include "strings/string_descriptor.h"
#include "support/runtime_fixture.h"
#include "unit/files/raised.h"

namespace basrun::files {
namespace {

// DOS handle 1 is CON in the tests: what it is sent is the run's captured output.
constexpr uint16_t CON_HANDLE = 1;

class CharacterDeviceRecords : public ::testing::Test {
protected:
    void SetUp() override { m_run = basrun::testing::idle_program(); }
    runtime::RuntimeModule& module() { return *m_run->session->module(); }
    core::Runtime& rt() { return module().runtime(); }

    // A record as OPEN leaves one for a DOS character device, on the console's handle.
    FileRecord device_record(uint8_t number, OpenMode mode, uint16_t record_length) {
        const FileRecord record =
            module().files.table().allocate(number, uint16_t(abi::file_record::BUFFER + record_length));
        record.set_mode(mode);
        record.set_device(DeviceCode::Disk);
        record.set_handle(CON_HANDLE);
        record.set_flags(file_flag::DATA_LEFT | file_flag::CHAR_DEVICE);
        record.set_record_length(record_length);
        return record;
    }
    // A variable-length string in the scratch area nothing else uses here; its descriptor.
    RecordVariable text(const std::string& characters) {
        const uint16_t descriptor = core::state::subsystems, at = uint16_t(descriptor + 4);
        auto& memory = rt().memory();
        const uint16_t ds = rt().state().segment();
        for (size_t i = 0; i < characters.size(); ++i) memory.write8(ds, uint16_t(at + i), uint8_t(characters[i]));
        strings::StringDescriptor(memory, ds, descriptor).set(uint16_t(characters.size()), at);
        return {0, {ds, descriptor}};
    }

    std::unique_ptr<basrun::testing::ProgramRun> m_run;
};

TEST_F(CharacterDeviceRecords, BinaryPutsGoOutInOrderAndLofCountsThem) {
    device_record(1, OpenMode::Binary, 1);
    auto& records = module().files.records();
    const size_t before = m_run->output.size();
    records.get_put(true, 1, std::nullopt, text("hello"));
    records.get_put(true, 1, 100, text("!?"));
    EXPECT_EQ(m_run->output.substr(before), "hello!?");
    EXPECT_EQ(module().files.lof(1), 7);
    EXPECT_EQ(module().files.loc(1), 101) << "the place still follows r";
}

TEST_F(CharacterDeviceRecords, RandomRecordsCountTheirBytesAndLocMultiplies) {
    const FileRecord record = device_record(2, OpenMode::Random, 8);
    auto& records = module().files.records();
    const size_t before = m_run->output.size();
    records.get_put(true, 2, std::nullopt, text("ab"));
    records.get_put(true, 2, 5, std::nullopt);
    EXPECT_EQ(m_run->output.size() - before, 2u + 2u + 8u) << "a length word and 2 characters, then a buffer";
    EXPECT_EQ(module().files.lof(2), 12);
    EXPECT_EQ(record.position(), 5u);
    EXPECT_EQ(module().files.loc(2), 40) << "records times the record length";
}

// Before DOS 3.0 there is no lock call: 73, ahead of the file number's check.
TEST_F(CharacterDeviceRecords, LockBeforeDos3IsAnAdvancedFeature) {
    device_record(3, OpenMode::Random, 8);
    auto& records = module().files.records();
    rt().state().set_os_version(0x1E02);  // 2.30
    EXPECT_EQ(raised([&] { records.lock(3, lock_flag::RANGE, 1, 2); }), abi::error::ADVANCED_FEATURE_UNAVAILABLE);
    EXPECT_EQ(raised([&] { records.lock(9, lock_flag::UNLOCK, 0, 0); }), abi::error::ADVANCED_FEATURE_UNAVAILABLE);
    rt().state().set_os_version(0x0003);
    EXPECT_EQ(raised([&] { records.lock(9, lock_flag::UNLOCK, 0, 0); }), abi::error::BAD_FILE_NAME_OR_NUMBER);
    EXPECT_EQ(raised([&] { records.lock(3, lock_flag::RANGE, 0, 2); }), abi::error::BAD_RECORD_NUMBER);
}

}  // namespace
}  // namespace basrun::files
