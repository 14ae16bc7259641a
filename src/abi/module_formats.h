#pragma once
// What the compiler emits for each module and the run-time reads: the ModuleHeader at offset 0
// of the module's code segment, its LineTable, the ModuleDataBlock and DataList in the data
// segment, the ModuleList, and the lists compiled code hands to routines (InputTypeList,
// JumpList). Byte layouts only; docs/executable-images.md shows the whole image.

#include <cstdint>

namespace basrun::abi {

constexpr uint8_t MODULE_SIGNATURE_0 = 0x62;
constexpr uint8_t MODULE_SIGNATURE_1 = 0x6D;
constexpr uint16_t MODULE_NAME_LENGTH = 8;

namespace module_header {
constexpr uint16_t SIGNATURE = 0x00;
constexpr uint16_t NAME = 0x02;
constexpr uint16_t LINE_TABLE = 0x0A;
constexpr uint16_t FIRST_DATA_ITEM = 0x0C;
constexpr uint16_t DATA_BLOCK = 0x0E;
constexpr uint16_t SECOND_DATA_END = 0x10;
constexpr uint16_t CHAIN_DATA_SEGMENT = 0x12;
constexpr uint16_t CHAIN_ENTRY = 0x14;
constexpr uint16_t VARIABLES = 0x18;
constexpr uint16_t COMMON_LENGTH = 0x1A;
// Our loader's fields, in the main module's header only (the run-time never reads them).
constexpr uint16_t LOADER_DATA_SEGMENT = 0x1C;
constexpr uint16_t LOADER_MODULE_LIST = 0x1E;
constexpr uint16_t LOADER_UNINITIALISED_DATA = 0x20;
constexpr uint16_t FRAME_SIZE = 0x22;
constexpr uint16_t LOADER_STACK_BOTTOM = 0x24;
constexpr uint16_t LOADER_STACK_LIMIT = 0x26;
constexpr uint16_t SERIAL_BUFFER_SIZE = 0x2C;
constexpr uint16_t FLAGS = 0x2E;
constexpr uint16_t ENTRY = 0x30;
}  // namespace module_header

namespace module_flag {
constexpr uint16_t BREAK_CHECKING = 0x0001;
// The module's GOSUBs are counted in their frame alone (gosub_count, on_gosub, return_counted,
// return_to_line), never in nesting_level.
constexpr uint16_t FRAME_COUNTED_GOSUBS = 0x0020;
// on_gosub counts its GOSUB in the frame when module_flags has any of these.
constexpr uint16_t GOSUB_COUNTING = 0x0C61;
}  // namespace module_flag

// The LineTable: pairs (code offset, line number), not necessarily sorted, ended by a code
// offset of 0.
namespace line_table {
constexpr uint16_t ENTRY_BYTES = 4;
constexpr uint16_t CODE_OFFSET = 0;
constexpr uint16_t LINE = 2;
constexpr uint16_t END = 0;
}  // namespace line_table

// The ModuleDataBlock, in the data segment: the module's DATA read state and its current
// ON ERROR handler (a code offset; 0: none).
namespace data_block {
constexpr uint16_t DATA_STARTED = 0;  // 0 until the first READ or RESTORE
constexpr uint16_t DATA_NEXT_ITEM = 2;
constexpr uint16_t HANDLER = 4;
constexpr uint16_t BYTES = 6;
}  // namespace data_block

// The ModuleList: a far pointer to each module's header, the main module first, ended by a
// null far pointer.
constexpr uint16_t MODULE_LIST_ENTRY_BYTES = 4;

// The DataList: per DATA statement a key word (ascending), its items as written separated by
// commas, and a zero byte; after the last, one more key and the byte 01h. The header's
// FIRST_DATA_ITEM points just after the first key.
namespace data_list {
constexpr uint16_t KEY_BYTES = 2;
constexpr uint8_t ITEM_SEPARATOR = ',';
constexpr uint8_t STATEMENT_END = 0x00;
constexpr uint8_t LIST_END = 0x01;
}  // namespace data_list

// The one-byte codes by which compiled code names a variable's type.
namespace type_code {
constexpr uint8_t INTEGER = 2;
constexpr uint8_t STRING = 3;
constexpr uint8_t SINGLE = 4;
constexpr uint8_t DOUBLE = 8;
constexpr uint8_t LONG = 20;
}  // namespace type_code

// The InputTypeList INPUT is handed: the count of variables plus one, flags, then one type
// code per variable.
namespace input_type_list {
constexpr uint16_t COUNT = 0;
constexpr uint16_t FLAGS = 2;
constexpr uint16_t TYPES = 3;
constexpr uint8_t NO_QUESTION = 0x01;  // the prompt was followed by a comma
constexpr uint8_t KEEP_LINE = 0x02;    // INPUT; no newline after Enter
}  // namespace input_type_list

// The JumpList right after the far call of ON n GOTO and ON n GOSUB: a count byte, then that
// many code offsets; the code after it is the continuation.
namespace jump_list {
constexpr uint16_t MAXIMUM_TARGETS = 255;
constexpr uint16_t COUNT = 0;
constexpr uint16_t TARGETS = 1;
constexpr uint16_t TARGET_BYTES = 2;
}  // namespace jump_list

}  // namespace basrun::abi
