#include "host/image_listing.h"

#include <fmt/format.h>

#include <set>
#include <vector>

#include "abi/module_formats.h"
#include "platform/cpu/disassembler.h"
#include "platform/loader/mz_image.h"

namespace basrun::host {

namespace {

namespace header = abi::module_header;

// A module's code: where it lies in the load image and which segment it runs in.
struct ModuleCode {
    std::string name;
    platform::FarAddress start;
    std::span<const uint8_t> bytes;
};

// The file is untrusted: a word beyond the image reads as 0.
uint16_t word_at(std::span<const uint8_t> image, size_t at) {
    return at + 1 < image.size() ? uint16_t(image[at] | image[at + 1] << 8) : 0;
}

// The modules the main header's ModuleList names, each one's code from its entry to its
// LineTable; empty when the image is no compiled program or its list leads outside the image.
// In the file the main module's entry is 0000:0000 like the list's end: an entry is the one
// whose segment the loader relocates.
std::vector<ModuleCode> compiled_modules(const platform::MzImage& mz) {
    const std::span<const uint8_t> image = mz.load_image;
    if (image.size() < header::ENTRY || image[0] != abi::MODULE_SIGNATURE_0 || image[1] != abi::MODULE_SIGNATURE_1)
        return {};
    std::set<uint32_t> relocated;
    for (const auto& fixup : mz.relocations) relocated.insert(platform::linear_address(fixup));
    const size_t list =
        size_t(word_at(image, header::LOADER_DATA_SEGMENT)) * 16 + word_at(image, header::LOADER_MODULE_LIST);
    std::vector<ModuleCode> modules;
    for (size_t entry = list; entry + abi::MODULE_LIST_ENTRY_BYTES <= image.size();
         entry += abi::MODULE_LIST_ENTRY_BYTES) {
        if (relocated.count(uint32_t(entry + 2)) == 0) return modules;
        const uint16_t offset = word_at(image, entry), segment = word_at(image, entry + 2);
        const size_t base = size_t(segment) * 16 + offset;
        const size_t code_end = base + word_at(image, base + header::LINE_TABLE);
        if (base + header::ENTRY > code_end || code_end > image.size()) return {};
        std::string name;
        for (size_t i = 0; i < abi::MODULE_NAME_LENGTH && image[base + header::NAME + i] > ' '; ++i)
            name += char(image[base + header::NAME + i]);
        modules.push_back({std::move(name),
                           {segment, uint16_t(offset + header::ENTRY)},
                           image.subspan(base + header::ENTRY, code_end - base - header::ENTRY)});
    }
    return {};
}

void list(std::span<const uint8_t> code, platform::FarAddress start, std::string& out) {
    for (const auto& line : platform::disassemble(code, start)) out += line + "\n";
}

}  // namespace

std::optional<std::string> disassemble_image(std::span<const uint8_t> file, std::string& out) {
    auto image = platform::read_mz_image(file);
    if (!image) return image.error();
    const auto& mz = image.value();
    const std::span<const uint8_t> bytes = mz.load_image;
    out = fmt::format("; load image {} bytes, entry {:04X}:{:04X} (segments relative to the image)\n", bytes.size(),
                      mz.entry.segment, mz.entry.offset);
    const auto modules = compiled_modules(mz);
    for (const auto& module : modules) {
        out += fmt::format("; module {} at {:04X}:{:04X}\n", module.name, module.start.segment, module.start.offset);
        list(module.bytes, module.start, out);
    }
    if (modules.empty()) {
        const size_t entry = platform::linear_address(mz.entry);
        if (entry < bytes.size()) list(bytes.subspan(entry), mz.entry, out);
    }
    return std::nullopt;
}

}  // namespace basrun::host
