#pragma once
// What stands behind DOS handles 0-4 when the machine starts, as the host describes it.
//
//   handle  name    behind it
//   0       stdin   CON, or a redirection the host reads
//   1       stdout  CON, or a redirection the host writes
//   2       stderr  CON, or a redirection the host writes
//   3       AUX     the first serial device (not built yet)
//   4       PRN     the first printer (not built yet)
//
// DOS shows a redirection as a file on the current drive whether the host has a file or a pipe
// behind it (DOS's own pipes are temporary files), so a standard handle is either the console or
// a redirection.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

namespace basrun::platform {

// Where CON's output goes (the screen, a test's capture).
using OutputSink = std::function<void(std::span<const uint8_t>)>;

// CON's keyboard: the next key if one is available now, nothing otherwise. It never waits.
// Whether and how to wait is the caller's business: a deterministic run scripts its keys
// against virtual time, an interactive one polls the terminal.
using ConsoleKeyboard = std::function<std::optional<uint8_t>()>;

// Puts the next bytes of a redirected input into `into` and returns how many (at most its
// size); 0 only at the end of the input. It may wait for the host (a pipe whose writer is slow):
// that is real input, not emulated time.
using ByteReader = std::function<size_t(std::span<uint8_t> into)>;
// Writes the bytes to a redirected output and returns how many were taken; fewer when the host
// could take no more (a full disk, a closed pipe).
using ByteWriter = std::function<size_t(std::span<const uint8_t> bytes)>;

enum class StandardStream : uint8_t { Input = 0, Output = 1, Error = 2 };
constexpr size_t STANDARD_STREAM_COUNT = 3;

enum class HandleKind : uint8_t { Console, Redirected };

struct StandardHandle {
    HandleKind kind = HandleKind::Console;
    // A redirection's two directions; an empty one is access denied, as for a file opened the
    // other way (input redirected with '<' is opened for reading only).
    ByteReader read;
    ByteWriter write;
};

struct StandardHandles {
    // Indexed by StandardStream; everything is CON unless the host says otherwise.
    std::array<StandardHandle, STANDARD_STREAM_COUNT> streams;

    StandardHandle& operator[](StandardStream stream) { return streams[size_t(stream)]; }
    const StandardHandle& operator[](StandardStream stream) const { return streams[size_t(stream)]; }
};

}  // namespace basrun::platform
