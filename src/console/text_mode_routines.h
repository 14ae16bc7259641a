#pragma once
// Three of the text mode records' routines: setting the mode, showing the pages, loading the
// default palette. The mode records name them in their routine table.

namespace basrun::core {
class Runtime;
}

namespace basrun::console {

// The record's BIOS mode in 25 rows (on 400 scan lines where the adapter can choose), and the
// cursor shapes that go with it.
void text_set_mode(core::Runtime& runtime);
// The visual page shown; page_offsets for the record's page size.
void text_set_pages(core::Runtime& runtime);
// The record's 16 default palette registers and the border, in one BIOS call, where the
// adapter has palette registers; nothing elsewhere.
void text_palette_init(core::Runtime& runtime);

}  // namespace basrun::console
