/*
 * Walks a module's DATA text in the data segment and keeps the reading position there too, so each
 * module has its own. Every operation first finds the module's block and list from its code
 * segment. read() starts the list by itself if nothing has, hands one item to parse_item and
 * stores the address of the item after it; restore and restore_to just move that address.
 */
#include "console/data_reader.h"

#include "abi/errors.h"
#include "abi/module_formats.h"
#include "core/basic_error.h"
#include "core/module_views.h"
#include "core/runtime.h"

namespace basrun::console {

namespace {

namespace data_list = abi::data_list;
namespace data_block = abi::data_block;
constexpr uint8_t DATA_STARTED = 1;

}  // namespace

DataReader::State DataReader::state_of(uint16_t code_segment) const {
    const core::ModuleHeader header(m_runtime.memory(), code_segment);
    if (!header.has_signature()) m_runtime.state_damaged("READ or RESTORE called from outside a module");
    return {header.data_block(), header.first_data_item()};
}

void DataReader::restore(uint16_t code_segment) {
    const State module = state_of(code_segment);
    auto& s = m_runtime.state();
    s.set_word_at(uint16_t(module.block + data_block::DATA_STARTED), DATA_STARTED);
    s.set_word_at(uint16_t(module.block + data_block::DATA_NEXT_ITEM), module.first_item);
}

void DataReader::restore_to(uint16_t code_segment, uint16_t key) {
    // Restoring first marks the list as started and resets the position, which is all that happens
    // for a module without DATA.
    restore(code_segment);
    const State module = state_of(code_segment);
    if (module.first_item == 0) return;
    auto& s = m_runtime.state();
    // Whole statements are skipped while their key is below `key`; a damaged list ends at the
    // end of the segment.
    uint32_t item = module.first_item;
    // `item` stands just after a statement's key, so the key is read from the bytes before it.
    for (;;) {
        const uint16_t statement_key = s.word_at(uint16_t(item - data_list::KEY_BYTES));
        if (statement_key >= key || s.byte_at(uint16_t(item)) == data_list::LIST_END) break;
        while (item < 0xFFFF && s.byte_at(uint16_t(item)) != data_list::STATEMENT_END) ++item;
        // The 32-bit position keeps a step past the segment's end from wrapping to its start.
        if (item + 1 + data_list::KEY_BYTES > 0xFFFF) break;
        item += 1 + data_list::KEY_BYTES;
    }
    s.set_word_at(uint16_t(module.block + data_block::DATA_NEXT_ITEM), uint16_t(item));
}

DataItem DataReader::read(uint16_t code_segment, TypeCode target) {
    auto& s = m_runtime.state();
    const State module = state_of(code_segment);
    if (s.word_at(uint16_t(module.block + data_block::DATA_STARTED)) == 0) restore(code_segment);
    const uint16_t next_word = uint16_t(module.block + data_block::DATA_NEXT_ITEM);
    uint16_t at = s.word_at(next_word);
    if (module.first_item == 0) core::raise_error(m_runtime, abi::error::OUT_OF_DATA);
    while (s.byte_at(at) == ' ' || s.byte_at(at) == '\t') ++at;
    if (s.byte_at(at) == data_list::LIST_END) core::raise_error(m_runtime, abi::error::OUT_OF_DATA);

    // The rest of the statement's text, up to its zero byte.
    m_text.clear();
    for (uint32_t i = at; i < 0x10000 && s.byte_at(uint16_t(i)) != data_list::STATEMENT_END; ++i)
        m_text.push_back(s.byte_at(uint16_t(i)));
    const ParsedItem item = parse_item(m_text, 0, target);
    if (item.error != 0) core::raise_error(m_runtime, item.error);
    if (item.terminator != data_list::ITEM_SEPARATOR && item.terminator != data_list::STATEMENT_END)
        core::raise_error(m_runtime, abi::error::SYNTAX_ERROR);
    // item.next is the terminator's index: with "12,7" at 0x0200 the first read stores 0x0200 + 2
    // + 1 = 0x0203, where the 7 lies. The 7 ends at the zero byte, so that read must also pass
    // over the following key. The address is stored only here, so an item refused above stays the
    // next one.
    uint32_t next = at + item.next + 1;
    if (item.terminator == data_list::STATEMENT_END) next += data_list::KEY_BYTES;
    s.set_word_at(next_word, uint16_t(next));
    return {item.value, at};
}

}  // namespace basrun::console
