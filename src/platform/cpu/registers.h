#pragma once
// Register file of the compiled-code CPU. The names and FLAGS bit positions are those of the
// 8086, so that code reading FLAGS after a comparison, or an interrupt frame, means the same.

#include <cstdint>

namespace basrun::platform {

enum class Reg : uint8_t { AX, CX, DX, BX, SP, BP, SI, DI, ES, CS, SS, DS };
constexpr int REGISTER_COUNT = 12;

namespace flag {
constexpr uint16_t CF = 0x0001;
constexpr uint16_t PF = 0x0004;
constexpr uint16_t AF = 0x0010;
constexpr uint16_t ZF = 0x0040;
constexpr uint16_t SF = 0x0080;
constexpr uint16_t TF = 0x0100;
constexpr uint16_t IF = 0x0200;
constexpr uint16_t DF = 0x0400;
constexpr uint16_t OF = 0x0800;
// Bits 12-15 read as 1 and bit 1 as 1 on an 8086.
constexpr uint16_t FIXED_ONES = 0xF002;
}  // namespace flag

struct Registers {
    uint16_t r[REGISTER_COUNT] = {};
    uint16_t ip = 0;
    uint16_t flags = flag::FIXED_ONES;

    uint16_t& operator[](Reg reg) { return r[static_cast<int>(reg)]; }
    uint16_t operator[](Reg reg) const { return r[static_cast<int>(reg)]; }

    uint16_t& ax() { return r[0]; }
    uint16_t& cx() { return r[1]; }
    uint16_t& dx() { return r[2]; }
    uint16_t& bx() { return r[3]; }
    uint16_t& sp() { return r[4]; }
    uint16_t& bp() { return r[5]; }
    uint16_t& si() { return r[6]; }
    uint16_t& di() { return r[7]; }
    uint16_t& es() { return r[8]; }
    uint16_t& cs() { return r[9]; }
    uint16_t& ss() { return r[10]; }
    uint16_t& ds() { return r[11]; }

    uint8_t ah() const { return uint8_t(r[0] >> 8); }
    uint8_t al() const { return uint8_t(r[0]); }
    void set_ah(uint8_t v) { r[0] = uint16_t((r[0] & 0x00FF) | (v << 8)); }
    void set_al(uint8_t v) { r[0] = uint16_t((r[0] & 0xFF00) | v); }
    uint8_t dl() const { return uint8_t(r[2]); }
    uint8_t dh() const { return uint8_t(r[2] >> 8); }
    void set_dl(uint8_t v) { r[2] = uint16_t((r[2] & 0xFF00) | v); }
    void set_dh(uint8_t v) { r[2] = uint16_t((r[2] & 0x00FF) | (v << 8)); }
    uint8_t bl() const { return uint8_t(r[3]); }
    uint8_t bh() const { return uint8_t(r[3] >> 8); }
    uint8_t cl() const { return uint8_t(r[1]); }
    uint8_t ch() const { return uint8_t(r[1] >> 8); }
    void set_cl(uint8_t v) { r[1] = uint16_t((r[1] & 0xFF00) | v); }
    void set_ch(uint8_t v) { r[1] = uint16_t((r[1] & 0x00FF) | (v << 8)); }
    void set_bl(uint8_t v) { r[3] = uint16_t((r[3] & 0xFF00) | v); }
    void set_bh(uint8_t v) { r[3] = uint16_t((r[3] & 0x00FF) | (v << 8)); }

    bool test(uint16_t f) const { return (flags & f) != 0; }
    void set(uint16_t f, bool on) { flags = on ? uint16_t(flags | f) : uint16_t(flags & ~f); }
    // DOS and BIOS services report failure in the carry flag.
    void set_carry(bool on) { set(flag::CF, on); }
};

}  // namespace basrun::platform
