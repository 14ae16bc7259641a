/*
 * Checks the reader and the writer of MZ executables against each other and against header words
 * given by number. One sample image, written to a file, is the start for most tests: they read it
 * back, damage single header fields or overwrite its bytes at random. The reader must answer bad
 * input with a message that names the problem, and the writer must refuse an image whose addresses
 * do not fit. The expected numbers depend on the sample's sizes, so changing the sample means
 * working them out again.
 */
#include "platform/loader/mz_image.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

using namespace basrun::platform;

namespace {

MzImage sample_image() {
    MzImage image;
    // A31h bytes round up to A4h paragraphs, the bound that the segment checks below depend on.
    image.load_image.resize(0x0A31);  // not a multiple of a paragraph or a page
    for (size_t i = 0; i < image.load_image.size(); ++i) image.load_image[i] = uint8_t(i * 7);
    // The last fix-up is at 00A0h:0021h, linear A21h, so its word still lies inside the image.
    image.relocations = {{0x0000, 0x0010}, {0x0040, 0x0002}, {0x00A0, 0x0021}};
    image.entry = {0x0000, 0x0004};
    // The stack top is at A00h + 800h = 1200h, within the A4h + 80h = 124h paragraphs that the
    // program is sure to get.
    image.stack = {0x00A0, 0x0800};
    image.min_extra_paragraphs = 0x0080;
    image.max_extra_paragraphs = 0xFFFF;
    image.overlay_number = 0;
    return image;
}

std::vector<uint8_t> sample_file() {
    auto file = write_mz_image(sample_image());
    EXPECT_TRUE(file.ok());
    return file.ok() ? file.value() : std::vector<uint8_t>{};
}

// Reads a little-endian word without a bounds check, so offset + 1 must lie inside the vector.
uint16_t word(const std::vector<uint8_t>& bytes, size_t offset) {
    return uint16_t(bytes[offset] | (bytes[offset + 1] << 8));
}
void set_word(std::vector<uint8_t>& bytes, size_t offset, uint16_t value) {
    bytes[offset] = uint8_t(value);
    bytes[offset + 1] = uint8_t(value >> 8);
}

TEST(MzImage, WriterLaysOutTheHeader) {
    const auto file = sample_file();
    // 28-byte header + 3 relocations = 40 bytes = 3 paragraphs; 48 + 0xA31 = 0xA61 bytes.
    EXPECT_EQ(file.size(), 0x30u + 0xA31u);
    EXPECT_EQ(file[0], 'M');
    EXPECT_EQ(file[1], 'Z');
    // A61h is 2657 bytes: five full pages of 512 and 97 bytes in a sixth.
    EXPECT_EQ(word(file, 0x02), 0xA61 % 512);
    EXPECT_EQ(word(file, 0x04), 6) << "0xA61 bytes span 6 pages";
    EXPECT_EQ(word(file, 0x06), 3);
    EXPECT_EQ(word(file, 0x08), 3);
    EXPECT_EQ(word(file, 0x0A), 0x0080);
    EXPECT_EQ(word(file, 0x0C), 0xFFFF);
    EXPECT_EQ(word(file, 0x0E), 0x00A0);
    EXPECT_EQ(word(file, 0x10), 0x0800);
    // The entry point is stored offset first and then segment, the other way round from the stack
    // at 0Eh and 10h.
    EXPECT_EQ(word(file, 0x14), 0x0004);
    EXPECT_EQ(word(file, 0x16), 0x0000);
    EXPECT_EQ(word(file, 0x18), 0x001C);
    EXPECT_EQ(word(file, 0x1C), 0x0010) << "first relocation: offset, then segment";
    EXPECT_EQ(word(file, 0x1E), 0x0000);
    EXPECT_EQ(file[0x30], 0x00);
    EXPECT_EQ(file[0x31], 0x07) << "load image right after the header";
    uint16_t sum = 0;
    // The file has an odd length, so its last byte counts as a word with a high byte of zero.
    for (size_t i = 0; i < file.size(); i += 2)
        sum = uint16_t(sum + file[i] + (i + 1 < file.size() ? file[i + 1] << 8 : 0));
    EXPECT_EQ(sum, 0xFFFF) << "checksum makes the words sum to FFFFh";
}

TEST(MzImage, RoundTrip) {
    const MzImage original = sample_image();
    auto read = read_mz_image(sample_file());
    ASSERT_TRUE(read.ok()) << read.error();
    const MzImage& image = read.value();
    EXPECT_EQ(image.load_image, original.load_image);
    EXPECT_EQ(image.relocations, original.relocations);
    EXPECT_EQ(image.entry, original.entry);
    EXPECT_EQ(image.stack, original.stack);
    EXPECT_EQ(image.min_extra_paragraphs, original.min_extra_paragraphs);
    EXPECT_EQ(image.max_extra_paragraphs, original.max_extra_paragraphs);
    EXPECT_EQ(image.load_paragraphs(), 0xA4u);
}

TEST(MzImage, FullLastPageAndOverlayDataAfterTheImage) {
    MzImage original = sample_image();
    // The shorter image no longer contains two of the three fix-ups, and without a table the
    // header shrinks to 32 bytes.
    original.relocations.clear();
    original.load_image.resize(512 - 32);  // with a 2-paragraph header: exactly one page
    // 01E0h is 480, the exact end of the shortened image.
    original.stack = {0x0000, 0x01E0};
    auto file = write_mz_image(original);
    ASSERT_TRUE(file.ok()) << file.error();
    EXPECT_EQ(word(file.value(), 0x02), 0) << "a full last page is written as 0";
    EXPECT_EQ(word(file.value(), 0x04), 1);
    // These bytes lie beyond the length given in the header, as overlay data does, and must be
    // neither loaded nor taken for an error.
    file.value().insert(file.value().end(), {0xDE, 0xAD, 0xBE, 0xEF});
    auto read = read_mz_image(file.value());
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(read.value().load_image, original.load_image) << "overlay bytes are not loaded";
}

// The function damages a valid file in place, and message_part must occur in the reader's message,
// so a rejection for another reason does not pass.
struct CorruptCase {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> corrupt;
    const char* message_part;
};

TEST(MzImage, RejectsCorruptAndTruncatedFiles) {
    // Several values are just past a limit. Six fix-ups need 28 + 24 = 52 bytes in a 48-byte
    // header; a fix-up at A30h needs two bytes where one is left; stack segment 0125h exceeds the
    // 0124h paragraphs of image and minimum memory. A last-page count of 512 is wrong because a
    // full page is written as 0.
    const CorruptCase cases[] =
        {
            {"empty file", [](auto& f) { f.clear(); }, "truncated header"},
            {"cut inside the header", [](auto& f) { f.resize(27); }, "truncated header"},
            {"wrong signature",
             [](auto& f) {
        f[0] = 'Z';
        f[1] = 'M';
             },
             "not an MZ"},
            {"text file", [](auto& f) { f.assign(64, 'A'); }, "not an MZ"},
            {"cut inside the image", [](auto& f) { f.resize(f.size() - 1); }, "truncated file"},
            {"more pages than the file", [](auto& f) { set_word(f, 0x04, 7); }, "truncated file"},
            {"last-page count of 512", [](auto& f) { set_word(f, 0x02, 512); }, "last page"},
            {"no pages", [](auto& f) { set_word(f, 0x04, 0); }, "no pages"},
            {"header shorter than 28 bytes", [](auto& f) { set_word(f, 0x08, 1); }, "shorter"},
            {"header beyond the image", [](auto& f) { set_word(f, 0x08, 0x200); }, "larger than the image"},
            {"relocation table past the header", [](auto& f) { set_word(f, 0x06, 6); }, "relocation table"},
            {"relocation table inside the formatted header", [](auto& f) { set_word(f, 0x18, 0x10); },
             "relocation table"},
            {"relocation past the image", [](auto& f) { set_word(f, 0x1C, 0xA30); }, "relocation 0"},
            {"relocation segment past the image", [](auto& f) { set_word(f, 0x22, 0x0A4); }, "relocation 1"},
            {"entry point past the image", [](auto& f) { set_word(f, 0x16, 0x00A4); }, "entry point"},
            {"entry offset past the image", [](auto& f) { set_word(f, 0x14, 0xA31); }, "entry point"},
            {"stack beyond the minimum memory", [](auto& f) { set_word(f, 0x0E, 0x0125); }, "stack segment"},
    };
    for (const auto& c : cases) {
        // A fresh file for each case keeps the damage from adding up. The checksum is not redone,
        // yet the message has to name the damaged field.
        auto file = sample_file();
        c.corrupt(file);
        auto result = read_mz_image(file);
        ASSERT_FALSE(result.ok()) << c.name;
        EXPECT_NE(result.error().find(c.message_part), std::string::npos) << c.name << ": " << result.error();
    }
}

TEST(MzImage, WriterRefusesImagesTheReaderWouldReject) {
    const std::pair<const char*, std::function<void(MzImage&)>> cases[] =
        {
            {"entry point",
             [](MzImage& i) {
        // 00A3h:0002h is A32h, past the last image byte at A30h, although the segment itself
        // begins inside the image.
        i.entry = {0x00A3, 0x0002};
             }},
            {"relocation",
             [](MzImage& i) {
        // The word would start on the last byte, A30h, and its second half would fall outside.
        i.relocations.push_back({0x00A3, 0x0000});
             }},
                                                                {"stack segment",
                                                                 [](MzImage& i) {
        // Without extra memory the program has paragraphs 0 to A3h, so a stack segment of A4h
        // begins just past them.
        i.min_extra_paragraphs = 0;
        i.stack = {0x00A4, 0x0000};
                                                                 }},
        };
    for (const auto& [part, change] : cases) {
        MzImage image = sample_image();
        change(image);
        auto file = write_mz_image(image);
        ASSERT_FALSE(file.ok()) << part;
        EXPECT_NE(file.error().find(part), std::string::npos) << file.error();
    }
}

// Random bytes, and a valid file with random bytes over its header, always give an image or a
// message; under the sanitizers this also shows no read goes past the input.
TEST(MzImage, ReaderSurvivesRandomBytes) {
    const auto valid = sample_file();
    int accepted = 0;
    for (uint32_t seed = 1; seed <= 2000; ++seed) {
        // A generator seeded anew in each round lets the seed in a failure message reproduce that
        // file on its own.
        std::mt19937 random(seed);
        std::vector<uint8_t> file;
        // Even seeds give up to 699 random bytes. Every second one of these gets the MZ signature
        // if there is room, since otherwise hardly any would pass the first check and reach the
        // others.
        if (seed % 2 == 0) {
            file.resize(random() % 700);
            for (auto& b : file) b = uint8_t(random());
            if (file.size() >= 2 && seed % 4 == 0) {
                file[0] = 'M';
                file[1] = 'Z';
            }
        } else {
            file = valid;
            // The + 1 lets the full length occur as well as any shorter one, down to an empty
            // file.
            if (seed % 3 == 0) file.resize(random() % (valid.size() + 1));
            const int flips = 1 + int(random() % 6);
            // Overwrites one to six bytes within the first 30h, the sample's header. The test for
            // an empty file also prevents a remainder by zero.
            for (int i = 0; i < flips && !file.empty(); ++i)
                file[random() % std::min<size_t>(file.size(), 0x30)] = uint8_t(random());
        }
        auto result = read_mz_image(file);
        if (result.ok()) {
            ++accepted;
            // A load image larger than the file would mean that the reader had trusted the
            // header's sizes over the actual input.
            EXPECT_LE(result.value().load_image.size(), file.size()) << "seed " << seed;
        } else {
            EXPECT_FALSE(result.error().empty()) << "seed " << seed;
        }
    }
    // Without an accepted file the size check above would never have run.
    EXPECT_GT(accepted, 0) << "some mutations of a valid file stay valid";
}

}  // namespace
