#pragma once
// The items of INPUT # and the lines of LINE INPUT #, cut from a stream of characters. The
// characters come through CharacterReader, the file layer's next-character, end-of-data and
// push-back operations; standard input has one here (StandardInputReader), and every open file
// will have its own. What is cut is parsed by parse_item afterwards.
//
//   items  a comma ends every item, a blank a numeric one; a carriage return ends an item, and
//          on disk files and pipes the line feed after it goes with it; a quoted string runs to
//          its closing quote, commas and line ends included; a line feed is dropped from an
//          unquoted string and kept in a number (the parser skips it), and a carriage return
//          right after it ends nothing; zero bytes are skipped
//   lines  everything up to a carriage return; a line feed not after one is part of the line

#include <cstdint>
#include <optional>
#include <string>

namespace basrun::core {
class Runtime;
}

namespace basrun::console {

class CharacterReader {
public:
    // The next character; nothing at the end of the data.
    virtual std::optional<uint8_t> next() = 0;
    // The character is read again next time.
    virtual void push_back(uint8_t character) = 0;
    // Disk files and pipes: the line feed after a carriage return belongs to the line end.
    virtual bool drops_line_feed() const = 0;

protected:
    ~CharacterReader() = default;
};

// Nothing: the data ended before the item's first character (error 62 for the caller).
std::optional<std::string> read_file_item(CharacterReader& in, bool numeric);
std::optional<std::string> read_file_line(CharacterReader& in);

// DOS handle 0, one byte a read, so that nothing is taken from the other readers of standard
// input; a redirection is a file or a pipe to DOS.
class StandardInputReader final : public CharacterReader {
public:
    explicit StandardInputReader(core::Runtime& runtime) : m_runtime(runtime) {}
    std::optional<uint8_t> next() override;
    void push_back(uint8_t character) override { m_pushed = character; }
    bool drops_line_feed() const override { return true; }

private:
    core::Runtime& m_runtime;
    std::optional<uint8_t> m_pushed;
};

}  // namespace basrun::console
