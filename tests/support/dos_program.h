#pragma once
// Small DOS programs assembled for the host side's tests: writes, reads and opens through INT 21h,
// with their texts after the code.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/cpu/assembler.h"
#include "platform/loader/mz_image.h"

namespace basrun::testing {

using platform::Assembler;
using platform::Label;
using platform::Reg;

// A program's code with its texts after it, CS = DS.
class Program {
public:
    Program() { a.pushr(Reg::CS).popr(Reg::DS); }

    // Writes `text` to a DOS handle (function 40h).
    Program& write(uint16_t handle, std::string_view text) {
        const Label label = place(std::string(text));
        a.movi(Reg::BX, handle).movi(Reg::CX, uint16_t(text.size())).push_offset(label).popr(Reg::DX);
        a.movi(Reg::AX, 0x4000).int_(0x21);
        return *this;
    }
    // Reads `count` bytes from a DOS handle into the scratch area (function 3Fh), then writes as
    // many as were read to another handle.
    Program& copy(uint16_t from, uint16_t count, uint16_t to) {
        a.movi(Reg::BX, from).movi(Reg::CX, count).push_offset(m_scratch).popr(Reg::DX);
        a.movi(Reg::AX, 0x3F00).int_(0x21);
        a.pushr(Reg::AX).popr(Reg::CX).movi(Reg::BX, to).push_offset(m_scratch).popr(Reg::DX);
        a.movi(Reg::AX, 0x4000).int_(0x21);
        return *this;
    }
    // Opens a file for reading (function 3Dh); its handle is 5, the first after the standard ones.
    Program& open(std::string_view path) {
        const Label label = place(std::string(path) + '\0');
        a.push_offset(label).popr(Reg::DX).movi(Reg::AX, 0x3D00).int_(0x21);
        return *this;
    }
    Assembler a;

    std::vector<uint8_t> executable() {
        auto end = a.new_label();
        a.jmp(end);
        for (auto& [label, text] : m_texts) {
            a.bind(label);
            for (const char c : text) a.byte(uint8_t(c));
        }
        a.bind(m_scratch);
        for (int i = 0; i < 64; ++i) a.byte(0);
        a.bind(end).byte(0xFF).byte(0xFF);  // no such instruction: never reached by a program that exits
        platform::MzImage image;
        image.load_image = a.finish();
        image.stack = {uint16_t(image.load_paragraphs()), 0x200};
        image.min_extra_paragraphs = 0x20;
        return platform::write_mz_image(image).value();
    }

private:
    Label place(std::string text) {
        m_texts.emplace_back(a.new_label(), std::move(text));
        return m_texts.back().first;
    }
    std::vector<std::pair<Label, std::string>> m_texts;
    Label m_scratch = a.new_label();
};

}  // namespace basrun::testing
