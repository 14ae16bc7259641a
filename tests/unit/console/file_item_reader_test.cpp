#include "console/file_item_reader.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "console/input_statements.h"
#include "core/runtime_state.h"
#include "runtime/runtime_module.h"
#include "support/runtime_fixture.h"

using namespace basrun::console;

namespace {

class TextReader final : public CharacterReader {
public:
    TextReader(std::string text, bool drops) : m_text(std::move(text)), m_drops(drops) {}
    std::optional<uint8_t> next() override {
        if (m_at >= m_text.size()) return std::nullopt;
        return uint8_t(m_text[m_at++]);
    }
    void push_back(uint8_t) override { --m_at; }
    bool drops_line_feed() const override { return m_drops; }

private:
    std::string m_text;
    bool m_drops;
    size_t m_at = 0;
};

// Every item the text holds, read as `numeric` says, until its end: "<end>" stands for the end
// before an item.
std::vector<std::string> items(const std::string& text, bool numeric, bool drops = true) {
    TextReader in(text, drops);
    std::vector<std::string> out;
    for (int i = 0; i < 20; ++i) {
        const auto item = read_file_item(in, numeric);
        out.push_back(item ? *item : "<end>");
        if (!item) break;
    }
    return out;
}

using Items = std::vector<std::string>;

TEST(FileItemReader, NumbersEndAtCommasBlanksAndLineEnds) {
    EXPECT_EQ(items("1,2", true), (Items{"1", "2", "<end>"}));
    EXPECT_EQ(items("  1  2 ,3\r\n4", true), (Items{"1", "2", "3", "4", "<end>"}));
    // A line feed stays in a number (the parser skips it); a CR right after it ends nothing.
    EXPECT_EQ(items("1\n\r2\r\n", true), (Items{"1\n\r2", "<end>"}));
    EXPECT_EQ(items("1\n2\r3", true), (Items{"1\n2", "3", "<end>"}));
    EXPECT_EQ(items("1\r\n\r\n2", true), (Items{"1", "", "2", "<end>"}));
    EXPECT_EQ(items(std::string("1\0"
                                "2",
                                3),
                    true),
              (Items{"12", "<end>"}));
}

TEST(FileItemReader, StringsKeepBlanksAndQuotedCommasAndLineEnds) {
    EXPECT_EQ(items("a b ,c", false), (Items{"a b ", "c", "<end>"}));
    EXPECT_EQ(items("\"a,\r\nb\"  , c", false), (Items{"\"a,\r\nb\"", "c", "<end>"}));
    EXPECT_EQ(items("\"q\"\r\nnext", false), (Items{"\"q\"", "next", "<end>"}));
    // A line feed in an unquoted string is dropped.
    EXPECT_EQ(items("ab\ncd\r\n", false), (Items{"abcd", "<end>"}));
    // A quote that is not first is an ordinary character; the end of the data ends the item.
    EXPECT_EQ(items("it\"s", false), (Items{"it\"s", "<end>"}));
    EXPECT_EQ(items("\"open", false), (Items{"\"open", "<end>"}));
}

TEST(FileItemReader, OnlyDiskFilesAndPipesDropTheLineFeedAfterACarriageReturn) {
    EXPECT_EQ(items("a\r\nb", false, true), (Items{"a", "b", "<end>"}));
    EXPECT_EQ(items("a\r\nb", false, false), (Items{"a", "b", "<end>"}));
    EXPECT_EQ(items("1\r\n2", true, false), (Items{"1", "\n2", "<end>"}));
}

TEST(FileItemReader, LinesRunToACarriageReturn) {
    TextReader in("  a, \"b\"\r\nc\nd\n\re\r\n", true);
    EXPECT_EQ(read_file_line(in), "  a, \"b\"");
    EXPECT_EQ(read_file_line(in), "c\nd\n\re");
    EXPECT_EQ(read_file_line(in), std::nullopt);
}

TEST(FileItemReader, StandardInputGivesItsBytesOneAtATime) {
    std::string input = "12, x\r\nrest";
    auto run = basrun::testing::idle_program(0x200, [&input](basrun::platform::MachineConfig& config) {
        auto& in = config.standard_handles[basrun::platform::StandardStream::Input];
        in.kind = basrun::platform::HandleKind::Redirected;
        in.read = [&input](std::span<uint8_t> into) {
            const size_t n = std::min(into.size(), input.size());
            std::copy_n(input.begin(), n, into.begin());
            input.erase(0, n);
            return n;
        };
    });
    StandardInputReader in(*run->session->runtime());
    EXPECT_EQ(read_file_item(in, true), "12");
    EXPECT_EQ(read_file_item(in, false), "x");
    EXPECT_EQ(input, "rest");  // nothing read ahead
    EXPECT_EQ(read_file_line(in), "rest");
    EXPECT_EQ(read_file_item(in, false), std::nullopt);
}

// INPUT # and LINE INPUT # once the file layer has found the file: the items go into
// variables of every type, a string's items in pieces of any length.
TEST(FileItemReader, AssignmentsTakeTheirItemsFromTheReader) {
    auto run = basrun::testing::idle_program();
    auto& module = *run->session->module();
    auto& rt = module.runtime();
    auto& memory = rt.memory();
    const uint16_t ds = rt.state().segment();
    const uint16_t variables = basrun::core::state::subsystems;  // scratch room nothing else uses here
    const std::string long_item(300, 'z');
    TextReader in("-7, 70000, 2.5 ,\"a, b\"," + long_item + "\r\n  whole, line\r\n", true);
    auto& input = module.input_statements;
    input.begin_file_input(in);
    auto& cpu = rt.cpu();
    const basrun::platform::FarAddress at{ds, variables};
    input.assign(cpu, TypeCode::Integer, at, 0);
    EXPECT_EQ(int16_t(memory.read16(ds, variables)), -7);
    input.assign(cpu, TypeCode::Long, at, 0);
    EXPECT_EQ(memory.read32(ds, variables), 70000u);
    input.assign(cpu, TypeCode::Double, at, 0);
    EXPECT_EQ(memory.read_double(ds, variables), 2.5);
    input.assign(cpu, TypeCode::String, at, 4);
    const auto fixed = [&] {
        std::string text;
        for (uint16_t i = 0; i < 4; ++i) text.push_back(char(memory.read8(ds, uint16_t(variables + i))));
        return text;
    };
    EXPECT_EQ(fixed(), "a, b");
    // A variable-length string: its descriptor at `variables`, zero so far.
    memory.write32(ds, variables, 0);
    input.assign(cpu, TypeCode::String, at, 0);
    EXPECT_EQ(memory.read16(ds, variables), 300);
    input.line_input(basrun::core::state::empty_descriptor, {at, 4}, 0);
    EXPECT_EQ(fixed(), "  wh");
    // The LINE INPUT # ended the statement: READ's source is back.
    EXPECT_EQ(rt.state().input_mode(), uint8_t(InputMode::None));
}

}  // namespace
