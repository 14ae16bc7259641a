#pragma once
// What a terminal sends for keys, turned into keystrokes of the emulated keyboard.
//
//   bytes                         key
//   printable, UTF-8              the character (key_script.h: its key, or Alt and the keypad)
//   CR, LF / Tab / DEL, BS        Enter / Tab / Backspace
//   Ctrl-C (03h)                  Ctrl-Break
//   other 00h-1Fh                 Ctrl with that key (01h Ctrl-A ... 1Ah Ctrl-Z, 00h Ctrl-2)
//   ESC [ A B C D H F             Up Down Right Left Home End (also ESC O A ...)
//   ESC [ n ~                     1, 7 Home; 2 Ins; 3 Del; 4, 8 End; 5 PgUp; 6 PgDn;
//                                 11-15 F1-F5; 17-21 F6-F10; 23, 24 F11, F12
//   ESC O P Q R S, ESC [ P ...    F1-F4;  ESC [ [ A-E: F1-F5 (the Linux console)
//   ESC [ Z                       Shift-Tab
//   ESC [ 1 ; m X, ESC [ n ; m ~  the same with xterm's modifiers: m - 1 has bit 0 Shift,
//                                 bit 1 Alt, bit 2 Ctrl (bit 3, Meta, is Alt too)
//   ESC and a character           Alt with it
//   ESC alone                     Esc, once nothing followed it (timeout())
// Sequences nobody knows are dropped.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "host/key_script.h"

namespace basrun::host {

class TerminalKeyDecoder {
public:
    // The keys among the bytes; an incomplete sequence waits for the rest.
    std::vector<KeyEvent> feed(std::span<const uint8_t> bytes);
    // Nothing came for a while: what waits is keys by itself (a lone ESC is Esc).
    std::vector<KeyEvent> timeout();
    bool waiting() const { return !m_pending.empty(); }

private:
    enum class Complete : uint8_t { No, Yes };
    void decode(Complete complete, std::vector<KeyEvent>& out);
    // Decodes one key at the start of the pending bytes; how many bytes it took, 0 when the
    // sequence is not complete yet.
    size_t decode_one(Complete complete, std::vector<KeyEvent>& out);
    size_t control_sequence(std::vector<KeyEvent>& out);

    std::string m_pending;
};

}  // namespace basrun::host
