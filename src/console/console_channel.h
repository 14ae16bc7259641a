#pragma once
// The console's print channel: the text screen driver behind the eight PRINT operations.

#include "console/print_channel.h"

namespace basrun::core {
class Runtime;
}

namespace basrun::console {

class TextScreen;

class ConsoleChannel final : public PrintChannel {
public:
    ConsoleChannel(core::Runtime& runtime, TextScreen& screen) : m_runtime(runtime), m_screen(screen) {}

    uint8_t channel_column() override;
    uint8_t channel_width() override;
    void channel_newline() override;
    void channel_put_char(uint8_t character) override;
    void channel_put_string(uint16_t descriptor) override;
    void channel_put_chars(uint16_t descriptor, uint16_t count) override;
    void channel_put_raw(std::span<const uint8_t> characters) override;
    // The width is the screen's.
    bool channel_fit(uint16_t length) override;

private:
    core::Runtime& m_runtime;
    TextScreen& m_screen;
};

}  // namespace basrun::console
