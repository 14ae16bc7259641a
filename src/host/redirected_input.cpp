/*
 * Wraps a raw byte reader so that a lone LF comes out as CR LF, while existing CR LF pairs pass
 * unchanged. Translation can yield more than was asked for, so the surplus waits in a queue for
 * the next call.
 */
#include "host/redirected_input.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace basrun::host {

namespace {

constexpr uint8_t CARRIAGE_RETURN = 0x0D;
constexpr uint8_t LINE_FEED = 0x0A;

struct TextState {
    platform::ByteReader raw;
    std::deque<uint8_t> ready;  // translated, not yet handed out
    bool after_carriage_return = false;
};

}  // namespace

platform::ByteReader dos_text_reader(platform::ByteReader raw) {
    auto state = std::make_shared<TextState>();
    state->raw = std::move(raw);
    return [state](std::span<uint8_t> into) -> size_t {
        std::vector<uint8_t> chunk;
        // Asked for 4 bytes, a raw "A LF B LF" becomes 6: four are returned and two stay queued.
        while (state->ready.size() < into.size()) {
            chunk.resize(into.size() - state->ready.size());
            const size_t got = state->raw(chunk);
            if (got == 0) break;
            for (size_t i = 0; i < got; ++i) {
                const uint8_t byte = chunk[i];
                if (byte == LINE_FEED && !state->after_carriage_return) state->ready.push_back(CARRIAGE_RETURN);
                state->ready.push_back(byte);
                // Kept between calls, so a CR LF pair split across two raw reads gains no second
                // CR.
                state->after_carriage_return = byte == CARRIAGE_RETURN;
            }
        }
        const size_t count = std::min(into.size(), state->ready.size());
        std::copy_n(state->ready.begin(), count, into.begin());
        state->ready.erase(state->ready.begin(), state->ready.begin() + long(count));
        return count;
    };
}

}  // namespace basrun::host
