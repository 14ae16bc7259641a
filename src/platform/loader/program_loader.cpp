/*
 * Loads an MZ program into emulated memory and prepares the CPU to run it. Loading parses the
 * file, allocates an environment block and then a program block, copies and relocates the image
 * behind the PSP, and finally hands both blocks to the new program and makes its PSP current.
 * Failures after the environment is allocated free it again. Starting is a separate step that uses
 * the returned description to set the registers.
 */
#include "platform/loader/program_loader.h"

#include <algorithm>

#include <fmt/format.h>

#include "platform/cpu/cpu.h"
#include "platform/dos/dos_kernel.h"
#include "platform/dos/environment_block.h"
#include "platform/loader/mz_image.h"

namespace basrun::platform {

namespace {

// Rounds up: 17 bytes take 2 paragraphs.
uint16_t paragraphs_for(size_t bytes) { return uint16_t((bytes + 15) / 16); }

bool starts_with_module_signature(const std::vector<uint8_t>& image) {
    return image.size() >= std::size(MODULE_SIGNATURE) &&
           std::equal(std::begin(MODULE_SIGNATURE), std::end(MODULE_SIGNATURE), image.begin());
}

}  // namespace

// "C:\GAMES\chess.exe" gives "CHESS". The name ends at the first dot or at the length limit,
// whichever comes first; only ASCII letters are raised to upper case.
std::string program_name_of(std::string_view path) {
    const size_t slash = path.find_last_of("\\/:");
    std::string_view file = slash == std::string_view::npos ? path : path.substr(slash + 1);
    file = file.substr(0, std::min(file.find('.'), size_t(MCB_NAME_LENGTH)));
    std::string name(file);
    for (char& c : name) {
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    }
    return name;
}

ProgramLoader::ProgramLoader(Memory& memory, DosKernel& dos) : m_memory(memory), m_dos(dos) {}

void ProgramLoader::place_image(uint16_t load_segment, const std::vector<uint8_t>& image) {
    // Linear addresses let an image larger than 64 KB be copied without wrapping at a segment's
    // end.
    const uint32_t base = linear_address(load_segment, 0);
    for (size_t i = 0; i < image.size(); ++i) m_memory.write_linear(base + uint32_t(i), image[i]);
}

Result<LoadedProgram, LoadError> ProgramLoader::load(const LoadRequest& request) {
    auto parsed = read_mz_image(request.file);
    if (!parsed)
        return Failure{LoadError{DosError::InvalidFormat, fmt::format("{}: {}", request.program_path, parsed.error())}};
    const MzImage& image = parsed.value();

    MemoryArena& arena = m_dos.arena();
    const auto environment = build_environment_block(request.environment, request.program_path);
    if (environment.size() > ENVIRONMENT_MAX_BYTES)
        return Failure{LoadError{DosError::InvalidEnvironment, fmt::format("environment of {} bytes, at most {}",
                                                                           environment.size(), ENVIRONMENT_MAX_BYTES)}};
    // Owned by DOS for now, because the program's PSP segment is not known until its own block is
    // allocated. Taking this block first also means the free memory measured below no longer
    // includes it.
    auto environment_block = arena.allocate(paragraphs_for(environment.size()), MCB_OWNER_DOS);
    if (!environment_block)
        return Failure{LoadError{environment_block.error().code, "not enough memory for the environment"}};
    const uint16_t environment_segment = environment_block.value();
    const auto release_environment = [&] { (void)arena.free(environment_segment); };

    // What DOS asks for: the PSP, the image and the minimum extra memory at least; the image
    // and the maximum extra memory when there is that much.
    const uint32_t needed = PSP_PARAGRAPHS + image.load_paragraphs() + image.min_extra_paragraphs;
    // Summed in 32 bits, since a maximum of FFFFh would overflow 16.
    const uint32_t wanted = PSP_PARAGRAPHS + image.load_paragraphs() + image.max_extra_paragraphs;
    auto largest = arena.largest_free();
    if (!largest) {
        release_environment();
        return Failure{LoadError{largest.error(), "memory control blocks destroyed"}};
    }
    if (needed > largest.value()) {
        release_environment();
        return Failure{LoadError{
            DosError::InsufficientMemory,
            fmt::format("{} needs {} paragraphs, {} are free", request.program_path, needed, largest.value())}};
    }
    // An image of 1000h paragraphs with a maximum of FFFFh wants 1100Fh; if 9000h are free, it
    // gets 9000h.
    const uint16_t block_paragraphs = uint16_t(std::min<uint32_t>(largest.value(), wanted));
    auto program_block = arena.allocate(block_paragraphs, MCB_OWNER_DOS);
    if (!program_block) {
        release_environment();
        return Failure{LoadError{program_block.error().code, "memory control blocks destroyed"}};
    }

    // No failure is returned from here on, so memory is first written once both blocks are held.
    LoadedProgram program;
    program.psp = program_block.value();
    program.environment = environment_segment;
    program.load_segment = uint16_t(program.psp + PSP_PARAGRAPHS);
    program.block_paragraphs = block_paragraphs;
    program.entry = {uint16_t(program.load_segment + image.entry.segment), image.entry.offset};
    program.stack = {uint16_t(program.load_segment + image.stack.segment), image.stack.offset};
    program.is_module_image = starts_with_module_signature(image.load_image);

    m_memory.write_bytes(environment_segment, 0, environment);
    place_image(program.load_segment, image.load_image);
    // Needs the image in place, as it adds to words already there. With load segment 1000h, a
    // fix-up at 0002h:0010h adds 1000h to the word at 1002h:0010h.
    for (const FarAddress fixup : image.relocations) {
        const uint16_t segment = uint16_t(program.load_segment + fixup.segment);
        m_memory.write16(segment, fixup.offset,
                         uint16_t(m_memory.read16(segment, fixup.offset) + program.load_segment));
    }
    m_dos.create_psp(program.psp, uint16_t(program.psp + block_paragraphs), environment_segment, request.arguments);

    // Both blocks now pass from DOS to the program, identified by its PSP segment.
    MemoryControlBlock environment_control = arena.control_block_of(environment_segment);
    environment_control.set_owner(program.psp);
    environment_control.set_name("");
    MemoryControlBlock program_control = arena.control_block_of(program.psp);
    program_control.set_owner(program.psp);
    program_control.set_name(program_name_of(request.program_path));
    m_dos.set_current_psp(program.psp);
    return program;
}

void ProgramLoader::set_start_registers(Registers& regs, const LoadedProgram& program) {
    // Clears whatever an earlier program left, so registers not set below start from their
    // defaults.
    regs = Registers{};
    regs.cs() = program.entry.segment;
    regs.ip = program.entry.offset;
    regs.ss() = program.stack.segment;
    regs.sp() = program.stack.offset;
    // DS and ES point at the PSP, not at the program's data; that is how it finds its command
    // tail.
    regs.ds() = program.psp;
    regs.es() = program.psp;
    regs.flags = uint16_t(flag::FIXED_ONES | flag::IF);
}

void ProgramLoader::start(Cpu& cpu, const LoadedProgram& program) {
    set_start_registers(cpu.regs(), program);
    // The hook runs after the registers are set, so it sees the program's start state and its
    // changes to the CPU are not overwritten here.
    if (program.is_module_image && m_runtime_module_hook) m_runtime_module_hook(cpu, program);
}

}  // namespace basrun::platform
