/*
 * Checks how an MZ program file becomes a started program: the loader takes DOS memory for the
 * environment and for the PSP with its image, applies the fix-ups and then sets up the CPU. Images
 * are built as MzImage values, written out as file bytes and passed to the loader by a fixture
 * whose kernel and loader share one Memory. The tests compare the returned segments with the bytes
 * in memory and the blocks in the arena. A failed load must come back as an error value, with the
 * arena and the current PSP as they were.
 */
#include "platform/loader/program_loader.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/cpu/cpu.h"
#include "platform/cpu/traps.h"
#include "platform/dos/dos_kernel.h"
#include "platform/dos/environment_block.h"
#include "platform/loader/mz_image.h"

using namespace basrun::platform;

namespace {

// The arena's first paragraph holds the memory control block itself, hence the 1 taken off; the
// rest is one free block.
constexpr uint16_t ALL_FREE = CONVENTIONAL_MEMORY_TOP - FIRST_MCB_SEGMENT - 1;

// 40h bytes of code and data; a far pointer at 0010h and a segment word at 0014h (in the
// image's second paragraph, seen from segment 1) are fixed up.
MzImage test_image(uint8_t first_byte = 0x90) {
    MzImage image;
    image.load_image.resize(0x40);
    // Distinct bytes show where each one lands: offsets 10h and 11h hold B0h and B1h, which read
    // back as the word B1B0h.
    for (size_t i = 0; i < image.load_image.size(); ++i) image.load_image[i] = uint8_t(0xA0 + i);
    image.load_image[0] = first_byte;
    // Fixed, so that a first_byte of 62h completes the two-byte mark tested at the end, and 90h
    // does not.
    image.load_image[1] = 0x6D;
    image.load_image[0x12] = 0x00;  // segment 0000h relative: the load segment itself
    image.load_image[0x13] = 0x00;
    image.load_image[0x14] = 0x03;  // segment 0003h relative
    image.load_image[0x15] = 0x00;
    image.relocations = {{0x0000, 0x0012}, {0x0001, 0x0004}};
    image.entry = {0x0001, 0x0002};
    // The stack segment starts right behind the four image paragraphs, and its 200h bytes are
    // exactly the 20h extra paragraphs asked for below.
    image.stack = {0x0004, 0x0200};
    image.min_extra_paragraphs = 0x0020;
    image.max_extra_paragraphs = 0xFFFF;
    return image;
}

// Uses EXPECT because gtest's ASSERT macros cannot return from a function with a result; if
// writing fails, the caller gets an empty file.
std::vector<uint8_t> file_of(const MzImage& image) {
    auto file = write_mz_image(image);
    EXPECT_TRUE(file.ok()) << file.error();
    return file.ok() ? file.value() : std::vector<uint8_t>{};
}

class LoaderTest : public ::testing::Test {
protected:
    // A derived fixture can pass a lower memory top, given as a segment number, to get a smaller
    // arena.
    explicit LoaderTest(uint16_t memory_top = CONVENTIONAL_MEMORY_TOP)
        : dos(memory, natives, DosConfig{5, 0, memory_top, {}, {}, {}}), loader(memory, dos) {
        dos.install();
    }

    // The fixture keeps the file bytes, so they outlive the request and stay until the next load()
    // replaces them.
    Result<LoadedProgram, LoadError> load(const std::vector<uint8_t>& file,
                                          std::vector<std::string> arguments = {"ONE", "TWO"}) {
        m_file = file;
        LoadRequest request;
        request.file = m_file;
        request.program_path = "C:\\GAME.EXE";
        request.arguments = std::move(arguments);
        request.environment = default_environment();
        return loader.load(request);
    }

    // The order of these members matters: dos is constructed from memory and natives, and loader
    // from memory and dos.
    Memory memory;
    NativeTable natives;
    DosKernel dos;
    ProgramLoader loader;
    std::vector<uint8_t> m_file;
};

TEST_F(LoaderTest, PlacesTheImageAfterThePspAndRelocatesIt) {
    auto loaded = load(file_of(test_image()));
    ASSERT_TRUE(loaded.ok()) << loaded.error().message;
    const LoadedProgram& p = loaded.value();
    // Environment: 23 + 9 + 1 + 2 + 12 = 47 bytes = 3 paragraphs, right after the first MCB.
    EXPECT_EQ(p.environment, FIRST_MCB_SEGMENT + 1);
    // Three paragraphs of environment follow the first control block, then one paragraph for the
    // control block of the program's own memory.
    EXPECT_EQ(p.psp, FIRST_MCB_SEGMENT + 1 + 3 + 1);
    // The PSP takes 100h bytes, which is 10h paragraphs.
    EXPECT_EQ(p.load_segment, p.psp + 0x10);
    // The 4 is the environment's three paragraphs plus the second control block.
    EXPECT_EQ(p.block_paragraphs, ALL_FREE - 4) << "maximum FFFFh: the whole largest block";
    EXPECT_EQ(p.entry, (FarAddress{uint16_t(p.load_segment + 1), 0x0002}));
    EXPECT_EQ(p.stack, (FarAddress{uint16_t(p.load_segment + 4), 0x0200}));
    EXPECT_FALSE(p.is_module_image);

    EXPECT_EQ(memory.read8(p.load_segment, 0x00), 0x90);
    EXPECT_EQ(memory.read8(p.load_segment, 0x3F), 0xA0 + 0x3F);
    EXPECT_EQ(memory.read16(p.load_segment, 0x12), p.load_segment);
    // The file holds 0003h here, and the fix-up adds the load segment to it. The word at 12h held
    // 0000h and so becomes the load segment alone.
    EXPECT_EQ(memory.read16(p.load_segment, 0x14), p.load_segment + 3);
    EXPECT_EQ(memory.read16(p.load_segment, 0x10), 0xB1B0) << "words without a fix-up stay";
    EXPECT_EQ(dos.current_psp(), p.psp);
}

TEST_F(LoaderTest, BuildsThePspAndTheEnvironment) {
    auto loaded = load(file_of(test_image()), {"IN.TXT", "B:OUT.TXT", "/X"});
    ASSERT_TRUE(loaded.ok()) << loaded.error().message;
    const LoadedProgram& p = loaded.value();
    Psp psp(memory, p.psp);
    EXPECT_EQ(psp.top_of_memory(), CONVENTIONAL_MEMORY_TOP);
    EXPECT_EQ(psp.environment(), p.environment);
    EXPECT_EQ(psp.parent(), 0) << "started by nobody";
    EXPECT_EQ(psp.command_tail(), " IN.TXT B:OUT.TXT /X");
    // Offset 6Ch is the drive byte of the second FCB, where 1 stands for A: and 2 for B:.
    EXPECT_EQ(memory.read8(p.psp, 0x6C), 2) << "second FCB from the second argument";
    EXPECT_EQ(psp.handle(1), SFT_CON);

    auto environment = read_environment_block(memory, p.environment, 3 * 16);
    ASSERT_TRUE(environment.ok());
    EXPECT_EQ(environment.value(), (EnvironmentContents{default_environment(), "C:\\GAME.EXE"}));

    auto blocks = dos.arena().walk();
    ASSERT_TRUE(blocks.ok());
    // Two blocks and no free one behind them, since the program took all that was left. This must
    // be an ASSERT because the lines below index both blocks.
    ASSERT_EQ(blocks.value().size(), 2u) << dos.arena().dump();
    EXPECT_EQ(blocks.value()[0].owner, p.psp) << "the environment belongs to the program";
    EXPECT_EQ(blocks.value()[0].size, 3);
    EXPECT_EQ(blocks.value()[1].owner, p.psp);
    EXPECT_EQ(blocks.value()[1].name, "GAME");
    EXPECT_EQ(blocks.value()[1].signature, MCB_SIGNATURE_LAST);
}

TEST_F(LoaderTest, MaximumExtraLimitsTheBlock) {
    MzImage image = test_image();
    image.max_extra_paragraphs = 0x0100;
    auto loaded = load(file_of(image));
    ASSERT_TRUE(loaded.ok()) << loaded.error().message;
    // PSP, image and extra paragraphs: 10h + 4 + 100h = 114h.
    EXPECT_EQ(loaded.value().block_paragraphs, 0x10 + 4 + 0x100);
    EXPECT_EQ(Psp(memory, loaded.value().psp).top_of_memory(), loaded.value().psp + 0x10 + 4 + 0x100);
    // Taken off are 4 for the environment and the program's control block, 114h for the program,
    // and 1 for the control block of the free remainder.
    EXPECT_EQ(dos.arena().largest_free().value(), ALL_FREE - 4 - 0x114 - 1);
}

TEST_F(LoaderTest, TerminatingTheProgramFreesEverythingItGot) {
    ASSERT_TRUE(load(file_of(test_image())).ok());
    // Termination reaches the caller as an exception, and the memory must already be free when it
    // arrives.
    EXPECT_THROW(dos.terminate(3), ProgramExit);
    EXPECT_EQ(dos.arena().largest_free().value(), ALL_FREE);
    EXPECT_EQ(dos.current_psp(), 0);
}

// The file is made by a function, so each case builds its own bytes; message_part has to occur
// somewhere in the error text.
struct FailureCase {
    const char* name;
    std::function<std::vector<uint8_t>()> file;
    DosError code;
    const char* message_part;
};

TEST_F(LoaderTest, FailuresAreValuesAndLeaveMemoryAsItWas) {
    const FailureCase cases[] =
        {
            {"not an executable", [] { return std::vector<uint8_t>(100, 'x'); }, DosError::InvalidFormat, "not an MZ"},
            {"truncated",
             [] {
        auto file = file_of(test_image());
        // The header still states the full length, so the file is now ten bytes shorter than it
        // claims.
        file.resize(file.size() - 10);
        return file;
             },
             DosError::InvalidFormat, "truncated"},
            {"minimum extra beyond memory",
             [] {
        MzImage image = test_image();
        // A000h paragraphs are 640 KB, more than the arena can offer even before the PSP and the
        // image are counted.
        image.min_extra_paragraphs = 0xA000;
        return file_of(image);
             },
             DosError::InsufficientMemory, "paragraphs"},
                      };
    // All cases run on one kernel, so memory kept by a failed load would also upset the cases
    // after it.
    for (const auto& c : cases) {
        auto loaded = load(c.file());
        ASSERT_FALSE(loaded.ok()) << c.name;
        EXPECT_EQ(loaded.error().code, c.code) << c.name;
        EXPECT_NE(loaded.error().message.find(c.message_part), std::string::npos)
            << c.name << ": " << loaded.error().message;
        EXPECT_EQ(dos.arena().largest_free().value(), ALL_FREE) << c.name;
        EXPECT_EQ(dos.current_psp(), 0) << c.name;
    }
}

class SmallMachineLoaderTest : public LoaderTest {
protected:
    // Segment 0200h as the memory top leaves 8 KB in all, part of it below the first control
    // block.
    SmallMachineLoaderTest() : LoaderTest(0x0200) {}
};

// The image itself does not fit: FFh paragraphs of arena against a 2000h-byte image.
TEST_F(SmallMachineLoaderTest, ImageLargerThanMemoryIsError8) {
    MzImage image = test_image();
    image.load_image.resize(0x2000);
    image.min_extra_paragraphs = 0;
    // With no extra memory requested the stack must lie within the image, and 1000h is inside its
    // 2000h bytes. The size is then the one thing that can fail.
    image.stack = {0x0000, 0x1000};
    auto loaded = load(file_of(image));
    ASSERT_FALSE(loaded.ok());
    EXPECT_EQ(loaded.error().code, DosError::InsufficientMemory);
    EXPECT_EQ(dos.arena().largest_free().value(), 0x0200 - FIRST_MCB_SEGMENT - 1);
}

TEST_F(LoaderTest, EnvironmentLargerThan32KIsRefused) {
    // Fills in the request by hand, because load() would put the default environment into it.
    LoadRequest request;
    m_file = file_of(test_image());
    request.file = m_file;
    request.program_path = "C:\\GAME.EXE";
    // Each string has 9 + 90 characters and a terminating zero, so 400 of them need 40,000 bytes
    // against a limit of 32,768.
    request.environment.assign(400, "VARIABLE=" + std::string(90, 'v'));
    auto loaded = loader.load(request);
    ASSERT_FALSE(loaded.ok());
    EXPECT_EQ(loaded.error().code, DosError::InvalidEnvironment);
    EXPECT_EQ(dos.arena().largest_free().value(), ALL_FREE);
}

TEST(ProgramName, FromTheDosPath) {
    // The name starts after the last backslash or drive colon, loses its extension, and is put in
    // upper case and cut to eight characters.
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\GAME.EXE", "GAME"},
        {"C:\\SUB\\longername.exe", "LONGERNA"},
        {"A:X", "X"},
        {"PLAIN", "PLAIN"},
    };
    for (const auto& [path, name] : cases) EXPECT_EQ(program_name_of(path), name) << path;
}

// Adds a CPU on the fixture's memory and native table; both are base class members and so exist
// before it is constructed.
class LoaderStartTest : public LoaderTest {
protected:
    LoaderStartTest() : cpu(memory, natives) {}
    Cpu cpu;
};

TEST_F(LoaderStartTest, StartSetsTheRegistersDosStartsWith) {
    auto loaded = load(file_of(test_image()));
    ASSERT_TRUE(loaded.ok());
    const LoadedProgram& p = loaded.value();
    // A value other than zero beforehand, so that the zero checked below must come from start().
    cpu.regs().ax() = 0x1234;
    loader.start(cpu, p);
    Registers& regs = cpu.regs();
    EXPECT_EQ(regs.cs(), p.load_segment + 1);
    EXPECT_EQ(regs.ip, 0x0002);
    EXPECT_EQ(regs.ss(), p.load_segment + 4);
    EXPECT_EQ(regs.sp(), 0x0200);
    EXPECT_EQ(regs.ds(), p.psp);
    EXPECT_EQ(regs.es(), p.psp);
    EXPECT_EQ(regs.ax(), 0);
    EXPECT_TRUE(regs.test(flag::IF));
}

// Images starting with 62h 6Dh go to the run-time module hook; others start directly.
TEST_F(LoaderStartTest, ModuleImagesGoThroughTheRuntimeHook) {
    struct Case {
        uint8_t first_byte;
        bool hook_set;
        bool expect_hook;
    };
    // The hook runs when the image carries the mark and a hook is set; the other two rows each
    // lack one of these.
    const Case cases[] = {{0x62, true, true}, {0x90, true, false}, {0x62, false, false}};
    for (const Case c : cases) {
        int calls = 0;
        uint16_t seen_psp = 0;
        // The lambda refers to calls and seen_psp, which live for one pass. The next pass replaces
        // the hook before anything can call it, and the last pass sets an empty one.
        loader.set_runtime_module_hook(c.hook_set ? RuntimeModuleHook([&](Cpu& hook_cpu, const LoadedProgram& program) {
            ++calls;
            seen_psp = program.psp;
            hook_cpu.regs().ip = 0x7777;
        })
                                                  : RuntimeModuleHook());
        // The program of the previous pass still owns the whole arena, so without this reset the
        // next load would find no room.
        dos.arena().initialize();
        dos.set_current_psp(0);
        auto loaded = load(file_of(test_image(c.first_byte)));
        ASSERT_TRUE(loaded.ok());
        // The flag depends on the image's bytes alone, whether or not a hook is set.
        EXPECT_EQ(loaded.value().is_module_image, c.first_byte == 0x62);
        loader.start(cpu, loaded.value());
        EXPECT_EQ(calls, c.expect_hook ? 1 : 0) << int(c.first_byte) << " " << c.hook_set;
        if (c.expect_hook) {
            EXPECT_EQ(seen_psp, loaded.value().psp);
            EXPECT_EQ(cpu.regs().ip, 0x7777) << "the hook decides where the program goes";
        } else {
            EXPECT_EQ(cpu.regs().ip, 0x0002) << "no hook: the entry point";
        }
    }
}

}  // namespace
