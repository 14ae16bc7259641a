// INT 10h: register decoding only; the services are VideoBios's C++ API.

#include <array>
#include <vector>

#include "platform/bios/bios_data_area.h"
#include "platform/bios/video_bios.h"
#include "platform/cpu/registers.h"

namespace basrun::platform {

namespace {

// Bit 7 of the mode byte travels both ways: AH=00h strips it from the mode number and turns it
// into ClearMemory::No, and AH=0Fh adds it back to the mode it reports.
constexpr uint8_t KEEP_MEMORY = 0x80;
constexpr uint8_t ALTERNATE_SELECT = 0x12;
constexpr uint8_t EGA_INFORMATION = 0x10;
constexpr uint8_t SELECT_SCAN_LINES = 0x30;
constexpr uint8_t STRING_MOVES_CURSOR = 0x01;
constexpr uint8_t STRING_HAS_ATTRIBUTES = 0x02;
// Indexed directly by AL, so the order is part of the interface: 0 gives 200 lines, 1 gives 350
// and 2 gives 400.
constexpr std::array<ScanLines, 3> SCAN_LINE_CHOICES = {ScanLines::Lines200, ScanLines::Lines350, ScanLines::Lines400};

}  // namespace

// Inputs are read from the same registers that take the results, so each case must fetch what it
// needs before it overwrites anything. Services that can decline leave their registers unchanged,
// which is how a caller tells that a function is absent.
void VideoBios::interrupt_10h(Registers& regs) {
    switch (regs.ah()) {
        case 0x00:
            // AL=83h sets mode 03h and keeps the display memory; AL=03h sets the same mode and
            // clears it.
            set_mode(uint8_t(regs.al() & ~KEEP_MEMORY),
                     (regs.al() & KEEP_MEMORY) != 0 ? ClearMemory::No : ClearMemory::Yes);
            break;
        case 0x01: set_cursor_shape(regs.ch(), regs.cl()); break;
        case 0x02: set_cursor_position(regs.bh(), regs.dh(), regs.dl()); break;
        case 0x03: {
            const CursorState state = cursor(regs.bh());
            regs.set_dh(state.row);
            regs.set_dl(state.column);
            regs.set_ch(state.start_line);
            regs.set_cl(state.end_line);
            break;
        }
        case 0x05: set_active_page(regs.al()); break;
        case 0x06:
        case 0x07:
            // The window is passed as top row, left column, bottom row and right column.
            scroll(regs.ah() == 0x06 ? ScrollDirection::Up : ScrollDirection::Down, regs.al(), regs.bh(),
                   {regs.ch(), regs.cl(), regs.dh(), regs.dl()});
            break;
        case 0x08: {
            const CharacterCell cell = read_character(regs.bh());
            regs.set_al(cell.character);
            regs.set_ah(cell.attribute);
            break;
        }
        case 0x09:
        case 0x0A:
            // AH=0Ah leaves the attribute alone only in text modes. In graphics modes BL is the
            // drawing colour, so both functions pass it on.
            write_character(regs.bh(), regs.al(), regs.bl(), regs.cx(),
                            regs.ah() == 0x09 || !is_text_mode() ? WithAttribute::Yes : WithAttribute::No);
            break;
        case 0x0B:
            // Only BH=0 selects the background; every other value goes to the palette choice.
            if (regs.bh() == 0)
                set_cga_background(regs.bl());
            else
                set_cga_palette(regs.bl());
            break;
        case 0x0C: write_pixel(regs.bh(), regs.cx(), regs.dx(), regs.al()); break;
        case 0x0D: regs.set_al(read_pixel(regs.bh(), regs.cx(), regs.dx())); break;
        case 0x0E: teletype(regs.al(), regs.bl()); break;
        case 0x0F: {
            // Only the EGA family keeps the flag; mode 40h's descriptor address may cover it.
            const uint8_t control = is_ega_family() ? m_covered_ega_control.value_or(m_data_area.ega_control()) : 0;
            // Just bit 7 of the control byte is merged: mode 03h with a control byte of E0h
            // reports AL=83h.
            const uint8_t keep = control & KEEP_MEMORY;
            regs.set_al(uint8_t(m_data_area.video_mode() | keep));
            regs.set_ah(uint8_t(m_data_area.video_columns()));
            regs.set_bh(m_data_area.active_page());
            break;
        }
        case 0x10: palette_interrupt(regs); break;
        case 0x11: font_interrupt(regs); break;
        case ALTERNATE_SELECT:
            if (regs.bl() == EGA_INFORMATION) {
                // BL is both selector and result. Without an answer it still holds 10h, the sign
                // programs use to detect that there is no EGA.
                if (const auto info = ega_information()) {
                    regs.set_bh(info->monochrome);
                    regs.set_bl(info->memory_code);
                    regs.set_ch(info->feature_bits);
                    regs.set_cl(info->switch_setting);
                }
            } else if (regs.bl() == SELECT_SCAN_LINES && regs.al() < SCAN_LINE_CHOICES.size()) {
                // AL is the index first and the success mark afterwards. The size test before it
                // keeps AL=3 and above out of the table and leaves AL as it was.
                if (select_scan_lines(SCAN_LINE_CHOICES[regs.al()])) regs.set_al(ALTERNATE_SELECT);
            }
            break;
        case 0x13: {
            const StringFormat format = (regs.al() & STRING_HAS_ATTRIBUTES) != 0 ? StringFormat::CharactersAndAttributes
                                                                                 : StringFormat::Characters;
            // CX counts characters, and each takes two bytes when attributes are interleaved. The
            // product needs 32 bits: FFFFh characters with attributes make 1FFFEh bytes.
            const uint32_t bytes = uint32_t(regs.cx()) * (format == StringFormat::Characters ? 1 : 2);
            // The whole string is copied out of ES:BP before anything is drawn, so drawing cannot
            // change text still to be written.
            const std::vector<uint8_t> text = m_memory.read_vector(regs.es(), regs.bp(), bytes);
            write_string(regs.bh(), regs.dh(), regs.dl(), text, format, regs.bl(),
                         (regs.al() & STRING_MOVES_CURSOR) != 0 ? CursorUpdate::Move : CursorUpdate::Keep);
            break;
        }
        case 0x1A:
            if (regs.al() == 0x00) {
                // AL becomes 1Ah only together with a valid BX, so a caller must check AL before
                // it uses the codes.
                if (const auto codes = display_combination()) {
                    regs.set_al(0x1A);
                    regs.bx() = *codes;
                }
            }
            break;
        case 0x1B:
            // The state is written to ES:DI only for BX=0, and AL confirms it only if that write
            // succeeded.
            if (regs.bx() == 0x0000 && write_functionality_state({regs.es(), regs.di()})) regs.set_al(0x1B);
            break;
        case 0xEF:
            if (const auto answer = hercules_driver_answer()) regs.dx() = *answer;
            break;
        default: break;  // unsupported functions leave the registers as they were
    }
}

// Each subfunction is built from the single-register services, so the adapter checks live there
// and the block forms need none of their own.
void VideoBios::palette_interrupt(Registers& regs) {
    switch (regs.al()) {
        case 0x00: set_palette_register(regs.bl(), regs.bh()); break;
        case 0x01: set_palette_register(0x11, regs.bh()); break;
        case 0x02:
            // The table has 17 bytes: bytes 0-15 go to palette registers 0-15 and byte 16 to the
            // overscan register 11h. Index 10h is the attribute mode register and must be skipped.
            // Offsets wrap within the segment.
            for (uint8_t index = 0; index <= 16; ++index) {
                const uint8_t value = m_memory.read8(regs.es(), uint16_t(regs.dx() + index));
                set_palette_register(index == 16 ? uint8_t(0x11) : index, value);
            }
            break;
        case 0x03: set_blink(regs.bl() != 0); break;
        case 0x07:
            // BH changes only if the register can be read back, which palette_register allows on
            // the VGA alone.
            if (const auto value = palette_register(regs.bl())) regs.set_bh(*value);
            break;
        case 0x08:
            if (const auto value = palette_register(0x11)) regs.set_bh(*value);
            break;
        case 0x09:
            for (uint8_t index = 0; index <= 16; ++index) {
                // A register that cannot be read leaves its byte of the caller's buffer untouched.
                if (const auto value = palette_register(index == 16 ? uint8_t(0x11) : index))
                    m_memory.write8(regs.es(), uint16_t(regs.dx() + index), *value);
            }
            break;
        case 0x10: set_dac_register(uint8_t(regs.bx()), regs.dh(), regs.ch(), regs.cl()); break;
        case 0x12:
            // CX entries of three bytes (red, green, blue) start at ES:DX. With DX=0100h, entry 2
            // is read from 0106h-0108h. CX=0 does nothing, and the register number wraps from 255
            // to 0.
            for (uint16_t entry = 0; entry < regs.cx(); ++entry) {
                const uint16_t at = uint16_t(regs.dx() + entry * 3);
                set_dac_register(uint8_t(regs.bx() + entry), m_memory.read8(regs.es(), at),
                                 m_memory.read8(regs.es(), uint16_t(at + 1)),
                                 m_memory.read8(regs.es(), uint16_t(at + 2)));
            }
            break;
        case 0x15: {
            // DH, CH and CL are set on every adapter; dac_register returns black where it has no
            // DAC to read.
            const Rgb6 colour = dac_register(uint8_t(regs.bx()));
            regs.set_dh(colour.red);
            regs.set_ch(colour.green);
            regs.set_cl(colour.blue);
            break;
        }
        case 0x17:
            // The reverse of AL=12h with the same buffer layout and wrapping, so a block saved
            // here can be loaded again unchanged.
            for (uint16_t entry = 0; entry < regs.cx(); ++entry) {
                const Rgb6 colour = dac_register(uint8_t(regs.bx() + entry));
                const uint16_t at = uint16_t(regs.dx() + entry * 3);
                m_memory.write8(regs.es(), at, colour.red);
                m_memory.write8(regs.es(), uint16_t(at + 1), colour.green);
                m_memory.write8(regs.es(), uint16_t(at + 2), colour.blue);
            }
            break;
        default: break;
    }
}

}  // namespace basrun::platform
