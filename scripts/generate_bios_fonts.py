#!/usr/bin/env python3
"""Generates src/platform/video/bios_font_data.cpp, the code page 437 character sets of the
video ROM, from the code page 437 Terminus bitmap fonts of Debian's xfonts-terminus-dos package
(SIL Open Font License 1.1; see the notice written into the output).

  8x16: ter-u16n_ibm437, as it is
  8x14: ter-u14n_ibm437, as it is
  8x8:  derived from the 8x16 cells: row r of the 8x8 cell is row 2r OR row 2r+1, so no
        stroke of the taller glyph is lost; the shades B0h-B2h, whose pattern repeats every
        two rows, take the first eight rows instead, so they stay shades

Codes 00h, 20h and FFh are blank by definition. The fonts lack two glyphs, made from their
neighbours: 07h (bullet) is the dot of F9h grown by one dot on every side, 0Eh (two notes) is
the note of 0Dh drawn once more three dots to the right and two lines higher. Any other code
the font lacks is an error, so the table never silently holds a missing glyph.

Usage: scripts/generate_bios_fonts.py [FONT_DIR] [OUTPUT]"""
import gzip
import struct
import sys

DEFAULT_FONT_DIR = "/usr/share/fonts/X11/misc"
DEFAULT_OUTPUT = "src/platform/video/bios_font_data.cpp"

PCF_ACCELERATORS = 1 << 1
PCF_METRICS = 1 << 2
PCF_BITMAPS = 1 << 3
PCF_BDF_ENCODINGS = 1 << 5
PCF_BDF_ACCELERATORS = 1 << 8
PCF_COMPRESSED_METRICS = 0x100
PCF_BYTE_MSB = 1 << 2
PCF_BIT_MSB = 1 << 3


class Reader:
    def __init__(self, data, offset):
        self.data = data
        self.offset = offset
        (self.format,) = struct.unpack_from("<I", data, offset)
        self.offset += 4
        self.order = ">" if self.format & PCF_BYTE_MSB else "<"

    def take(self, kind):
        (value,) = struct.unpack_from(self.order + kind, self.data, self.offset)
        self.offset += struct.calcsize(kind)
        return value


def read_pcf(path):
    data = gzip.open(path).read()
    if data[:4] != b"\x01fcp":
        sys.exit(f"{path}: not a PCF font")
    (count,) = struct.unpack_from("<I", data, 4)
    tables = {}
    for index in range(count):
        kind, _, _, offset = struct.unpack_from("<4I", data, 8 + 16 * index)
        tables[kind] = offset

    accel = Reader(data, tables.get(PCF_BDF_ACCELERATORS, tables.get(PCF_ACCELERATORS)))
    accel.offset += 8
    font_ascent = accel.take("i")
    font_descent = accel.take("i")

    metrics_reader = Reader(data, tables[PCF_METRICS])
    metrics = []
    if metrics_reader.format & PCF_COMPRESSED_METRICS:
        for _ in range(metrics_reader.take("h")):
            values = [metrics_reader.take("B") - 0x80 for _ in range(5)]
            metrics.append(values)
    else:
        for _ in range(metrics_reader.take("i")):
            values = [metrics_reader.take("h") for _ in range(5)]
            metrics_reader.take("h")
            metrics_reader.take("H")
            metrics.append(values)

    bitmaps = Reader(data, tables[PCF_BITMAPS])
    glyph_count = bitmaps.take("i")
    offsets = [bitmaps.take("i") for _ in range(glyph_count)]
    bitmaps.offset += 16
    bitmap_base = bitmaps.offset
    pad = 1 << (bitmaps.format & 3)
    if not bitmaps.format & PCF_BIT_MSB:
        sys.exit(f"{path}: least significant bit first bitmaps are not handled")

    encodings = Reader(data, tables[PCF_BDF_ENCODINGS])
    min2, max2, min1, max1, _ = (encodings.take("h") for _ in range(5))
    if min1 != 0 or max1 != 0:
        sys.exit(f"{path}: a two-byte encoding, not a code page")
    glyph_of = {}
    for code in range(min2, max2 + 1):
        glyph = encodings.take("H")
        if glyph != 0xFFFF:
            glyph_of[code] = glyph

    height = font_ascent + font_descent
    cells = []
    for code in range(256):
        cell = [0] * height
        if code not in (0x00, 0x20, 0xFF) and code not in DERIVED:
            if code not in glyph_of:
                sys.exit(f"{path}: no glyph for code {code:02X}h")
            glyph = glyph_of[code]
            left, right, _, ascent, descent = metrics[glyph]
            row_bytes = ((right - left + 7) // 8 + pad - 1) // pad * pad
            for row in range(ascent + descent):
                y = font_ascent - ascent + row
                start = bitmap_base + offsets[glyph] + row * row_bytes
                bits = int.from_bytes(data[start:start + row_bytes], "big")
                bits >>= row_bytes * 8 - (right - left)
                line = 0
                for x in range(right - left):
                    if bits >> (right - left - 1 - x) & 1 and 0 <= left + x < 8:
                        line |= 0x80 >> (left + x)
                if 0 <= y < height:
                    cell[y] = line
        cells.append(bytes(cell))
    cells[0x07] = grown(cells[0xF9])
    cells[0x0E] = doubled_note(cells[0x0D])
    return height, cells


DERIVED = (0x07, 0x0E)


def grown(cell):
    rows = list(cell)
    wide = [r | (r << 1 & 0xFF) | r >> 1 for r in rows]
    return bytes(wide[y] | (wide[y - 1] if y > 0 else 0) | (wide[y + 1] if y + 1 < len(rows) else 0)
                 for y in range(len(rows)))


def doubled_note(cell):
    rows = list(cell)
    return bytes(rows[y] | ((rows[y + 2] >> 3) if y + 2 < len(rows) else 0) for y in range(len(rows)))


SHADES = (0xB0, 0xB1, 0xB2)


def halve(cells16):
    return [cell[:8] if code in SHADES else bytes(cell[2 * row] | cell[2 * row + 1] for row in range(8))
            for code, cell in enumerate(cells16)]


def emit(name, height, cells, out):
    out.write(f"extern const std::array<uint8_t, {256 * height}> {name};\n")
    out.write(f"const std::array<uint8_t, {256 * height}> {name} = {{\n")
    for code, cell in enumerate(cells):
        out.write("    " + ", ".join(f"0x{b:02X}" for b in cell) + f",  // {code:02X}h\n")
    out.write("};\n\n")


def main():
    font_dir = sys.argv[1] if len(sys.argv) > 1 else DEFAULT_FONT_DIR
    output = sys.argv[2] if len(sys.argv) > 2 else DEFAULT_OUTPUT
    height16, cells16 = read_pcf(f"{font_dir}/ter-u16n_ibm437.pcf.gz")
    height14, cells14 = read_pcf(f"{font_dir}/ter-u14n_ibm437.pcf.gz")
    if (height16, height14) != (16, 14):
        sys.exit(f"unexpected cell heights {height16} and {height14}")
    with open(output, "w") as out:
        out.write("// Generated by scripts/generate_bios_fonts.py; do not edit.\n")
        out.write("//\n")
        out.write("// The 8x16 and 8x14 sets are the code page 437 Terminus Font bitmaps\n")
        out.write("// (ter-u16n_ibm437, ter-u14n_ibm437 of Debian's xfonts-terminus-dos),\n")
        out.write("// Copyright (c) 2010-2014 Dimitar Toshkov Zhekov, with Reserved Font Name\n")
        out.write("// \"Terminus Font\", licensed under the SIL Open Font License, Version 1.1\n")
        out.write("// (full text in src/platform/video/FONT_LICENSE.txt). The 8x8 set is a modified version made from\n")
        out.write("// the 8x16 set by ORing row pairs; 07h and 0Eh, absent from the font, are made\n")
        out.write("// from neighbouring glyphs (see the script). Modified versions fall under the\n")
        out.write("// same licence.\n\n")
        out.write('#include "platform/video/bios_fonts.h"\n\nnamespace basrun::platform {\n\n')
        emit("FONT_8X16_DATA", 16, cells16, out)
        emit("FONT_8X14_DATA", 14, cells14, out)
        emit("FONT_8X8_DATA", 8, halve(cells16), out)
        out.write("}  // namespace basrun::platform\n")


if __name__ == "__main__":
    main()
