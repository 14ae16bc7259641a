#pragma once
// What the PRINT and INPUT statements ask of the file layer above them: the channel PRINT #
// and WRITE # write through, the characters INPUT #, LINE INPUT # and INPUT$ read. The file
// layer implements it; runtime/runtime_module connects the two.

#include <cstdint>
#include <vector>

#include "console/file_item_reader.h"
#include "console/print_channel.h"

namespace basrun::console {

class FileChannels {
public:
    // Makes the file open under `number` the current file for one statement: 52 when none is.
    virtual PrintChannel& print_file_start(int16_t number) = 0;
    // Makes LPRINT's printer_record the current file for one statement.
    virtual PrintChannel& lprint_start() = 0;
    // The console's printer echo: `code` to LPT1, after `prefix` unless it is 0.
    virtual void printer_echo(uint8_t prefix, uint8_t code) = 0;
    virtual CharacterReader& input_file_start(int16_t number) = 0;
    // INPUT$(count, #number): the characters read; 62 at the end of the data.
    virtual std::vector<uint8_t> input_file_characters(int16_t number, uint16_t count) = 0;

protected:
    ~FileChannels() = default;
};

}  // namespace basrun::console
