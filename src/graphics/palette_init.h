#pragma once
// The palette init of a mode record: its default palette loaded into the hardware.

namespace basrun::core {
class Runtime;
}

namespace basrun::graphics {

class Modes;

// EGA-type records: where there are palette registers, the record's 16 defaults and the border
// in one BIOS call. SCREEN 11 and 12: registers 0-15 and a black border, then colour registers
// 0-15 from the VGA table; SCREEN 13 all 256 colour registers. SCREEN 3 and 4 have none.
void load_default_palette(core::Runtime& runtime, const Modes& modes);

}  // namespace basrun::graphics
