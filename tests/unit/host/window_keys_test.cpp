// The window's keys as XT scan codes: the table of key positions, and what a run of presses and
// releases sends with the modifiers held at the time.

#include "host/window_keys.h"

#include <SDL_keyboard.h>
#include <gtest/gtest.h>

#include <set>

using namespace basrun;
using host::KeyAction;
using host::WindowKeyboard;
using Codes = std::vector<uint8_t>;

namespace {

// Checks a choice of keys from each region of the keyboard. The same make code can belong to two
// keys that differ only in kind: Enter and the keypad's Enter are both 0x1C, slash and the
// keypad's divide both 0x35.
TEST(WindowKeys, TableGivesEveryPcKeyItsMakeCode) {
    struct Case {
        SDL_Scancode scancode;
        uint8_t make;
        host::KeyClass kind;
    };
    using enum host::KeyClass;
    const Case cases[] = {
        {SDL_SCANCODE_ESCAPE, 0x01, Plain},     {SDL_SCANCODE_1, 0x02, Plain},
        {SDL_SCANCODE_0, 0x0B, Plain},          {SDL_SCANCODE_BACKSPACE, 0x0E, Plain},
        {SDL_SCANCODE_Q, 0x10, Plain},          {SDL_SCANCODE_P, 0x19, Plain},
        {SDL_SCANCODE_RETURN, 0x1C, Plain},     {SDL_SCANCODE_LCTRL, 0x1D, Plain},
        {SDL_SCANCODE_A, 0x1E, Plain},          {SDL_SCANCODE_L, 0x26, Plain},
        {SDL_SCANCODE_GRAVE, 0x29, Plain},      {SDL_SCANCODE_LSHIFT, 0x2A, Plain},
        {SDL_SCANCODE_BACKSLASH, 0x2B, Plain},  {SDL_SCANCODE_Z, 0x2C, Plain},
        {SDL_SCANCODE_M, 0x32, Plain},          {SDL_SCANCODE_SLASH, 0x35, Plain},
        {SDL_SCANCODE_RSHIFT, 0x36, Plain},     {SDL_SCANCODE_KP_MULTIPLY, 0x37, Plain},
        {SDL_SCANCODE_LALT, 0x38, Plain},       {SDL_SCANCODE_SPACE, 0x39, Plain},
        {SDL_SCANCODE_CAPSLOCK, 0x3A, Plain},   {SDL_SCANCODE_F1, 0x3B, Plain},
        {SDL_SCANCODE_F10, 0x44, Plain},        {SDL_SCANCODE_NUMLOCKCLEAR, 0x45, Plain},
        {SDL_SCANCODE_SCROLLLOCK, 0x46, Plain}, {SDL_SCANCODE_KP_7, 0x47, Plain},
        {SDL_SCANCODE_KP_MINUS, 0x4A, Plain},   {SDL_SCANCODE_KP_5, 0x4C, Plain},
        {SDL_SCANCODE_KP_PLUS, 0x4E, Plain},    {SDL_SCANCODE_KP_0, 0x52, Plain},
        {SDL_SCANCODE_KP_PERIOD, 0x53, Plain},  {SDL_SCANCODE_NONUSBACKSLASH, 0x56, Plain},
        {SDL_SCANCODE_F11, 0x57, Plain},        {SDL_SCANCODE_F12, 0x58, Plain},
        {SDL_SCANCODE_KP_ENTER, 0x1C, Grey},    {SDL_SCANCODE_RCTRL, 0x1D, Grey},
        {SDL_SCANCODE_KP_DIVIDE, 0x35, Grey},   {SDL_SCANCODE_RALT, 0x38, Grey},
        {SDL_SCANCODE_HOME, 0x47, Grey},        {SDL_SCANCODE_UP, 0x48, Grey},
        {SDL_SCANCODE_PAGEUP, 0x49, Grey},      {SDL_SCANCODE_LEFT, 0x4B, Grey},
        {SDL_SCANCODE_RIGHT, 0x4D, Grey},       {SDL_SCANCODE_END, 0x4F, Grey},
        {SDL_SCANCODE_DOWN, 0x50, Grey},        {SDL_SCANCODE_PAGEDOWN, 0x51, Grey},
        {SDL_SCANCODE_INSERT, 0x52, Grey},      {SDL_SCANCODE_DELETE, 0x53, Grey},
        {SDL_SCANCODE_LGUI, 0x5B, Grey},        {SDL_SCANCODE_APPLICATION, 0x5D, Grey},
        {SDL_SCANCODE_PAUSE, 0x45, Pause},      {SDL_SCANCODE_PRINTSCREEN, 0x37, PrintScreen},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(SDL_GetScancodeName(c.scancode));
        const auto key = host::xt_key(c.scancode);
        // Must stop the test on failure, since the next lines dereference the optional.
        ASSERT_TRUE(key.has_value());
        EXPECT_EQ(key->make, c.make);
        EXPECT_EQ(key->kind, c.kind);
    }
    // A key without a place in the table gives no value, so callers have to test for it.
    EXPECT_FALSE(host::xt_key(SDL_SCANCODE_F13).has_value());
    EXPECT_FALSE(host::xt_key(SDL_SCANCODE_AUDIONEXT).has_value());
}

TEST(WindowKeys, NoTwoKeysShareACode) {
    // The one exception is the key beside Enter, which has two scancodes for one position.
    std::set<std::pair<uint8_t, host::KeyClass>> seen;
    int keys = 0;
    // Walks the whole range of SDL scancodes, gaps included, so a key added to the table by
    // mistake changes the count at the end even if its code is unique.
    for (int scancode = 0; scancode < SDL_NUM_SCANCODES; ++scancode) {
        if (scancode == SDL_SCANCODE_NONUSHASH) continue;
        const auto key = host::xt_key(SDL_Scancode(scancode));
        if (!key) continue;
        ++keys;
        // insert() reports false when the pair was already there, which names the second of two
        // clashing keys.
        EXPECT_TRUE(seen.insert({key->make, key->kind}).second) << SDL_GetScancodeName(SDL_Scancode(scancode));
        // A release is sent as the make code plus 0x80, as 0x1E becomes 0x9E for A. A make code
        // with that bit already set could not be told from a release.
        EXPECT_LT(key->make, 0x80) << "a make code has the release bit clear";
    }
    // 102 keys, the three Windows and menu keys, and SysRq's own scancode.
    EXPECT_EQ(keys, 106);
}

// One host key event and the exact bytes it must send to the PC; an empty list means that nothing
// is sent.
struct Step {
    SDL_Scancode scancode;
    bool pressed;
    Codes sent;
};

void play(const std::vector<Step>& steps) {
    // A single keyboard lives through all the steps, so what an earlier step left held decides
    // what a later one sends.
    WindowKeyboard keyboard;
    for (size_t index = 0; index < steps.size(); ++index) {
        const auto& step = steps[index];
        SCOPED_TRACE(::testing::Message() << "step " << index << ": " << SDL_GetScancodeName(step.scancode)
                                          << (step.pressed ? " down" : " up"));
        // Only the codes are given, so the fullscreen request keeps its default. A step that sent
        // the right bytes but also asked for a toggle would fail.
        EXPECT_EQ(keyboard.handle({step.scancode, step.pressed}), KeyAction{step.sent});
    }
}

TEST(WindowKeys, SequencesFollowTheKeysHeld) {
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // The release has to match what the press sent, not the modifiers held by then. In the Ctrl-C
    // case the press sends E0 46; Ctrl goes up first, yet the release of C is E0 C6 and not AE,
    // and only the next press is a plain 2E. Print Screen pressed under Shift likewise omits the
    // fake Shift at its release, although the real Shift is already up. Otherwise the PC would see
    // one key pressed and another released.
    const Case cases[] = {
        {"a letter", {{SDL_SCANCODE_A, true, {0x1E}}, {SDL_SCANCODE_A, false, {0x9E}}}},
        {"held keys repeat their make",
         {{SDL_SCANCODE_A, true, {0x1E}},
          {SDL_SCANCODE_A, true, {0x1E}},
          {SDL_SCANCODE_A, true, {0x1E}},
          {SDL_SCANCODE_A, false, {0x9E}}}},
        {"grey keys behind E0h, also when repeating",
         {{SDL_SCANCODE_UP, true, {0xE0, 0x48}},
          {SDL_SCANCODE_UP, true, {0xE0, 0x48}},
          {SDL_SCANCODE_UP, false, {0xE0, 0xC8}},
          {SDL_SCANCODE_KP_ENTER, true, {0xE0, 0x1C}},
          {SDL_SCANCODE_KP_ENTER, false, {0xE0, 0x9C}}}},
        {"the keypad's own codes",
         {{SDL_SCANCODE_KP_8, true, {0x48}},
          {SDL_SCANCODE_KP_8, false, {0xC8}},
          {SDL_SCANCODE_KP_DIVIDE, true, {0xE0, 0x35}},
          {SDL_SCANCODE_KP_DIVIDE, false, {0xE0, 0xB5}}}},
        {"a release the PC never saw pressed", {{SDL_SCANCODE_B, false, {}}, {SDL_SCANCODE_F13, true, {}}}},
        {"Pause: one sequence at the press, nothing at the release, no repeat",
         {{SDL_SCANCODE_PAUSE, true, {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}},
          {SDL_SCANCODE_PAUSE, true, {}},
          {SDL_SCANCODE_PAUSE, false, {}}}},
        {"Ctrl with Pause is Break",
         {{SDL_SCANCODE_RCTRL, true, {0xE0, 0x1D}},
          {SDL_SCANCODE_PAUSE, true, {0xE0, 0x46}},
          {SDL_SCANCODE_PAUSE, false, {0xE0, 0xC6}},
          {SDL_SCANCODE_RCTRL, false, {0xE0, 0x9D}}}},
        {"Ctrl-C is Ctrl-Break, and C alone stays C",
         {{SDL_SCANCODE_LCTRL, true, {0x1D}},
          {SDL_SCANCODE_C, true, {0xE0, 0x46}},
          {SDL_SCANCODE_LCTRL, false, {0x9D}},
          {SDL_SCANCODE_C, false, {0xE0, 0xC6}},
          {SDL_SCANCODE_C, true, {0x2E}},
          {SDL_SCANCODE_C, false, {0xAE}}}},
        {"Ctrl-Alt-C is no break",
         {{SDL_SCANCODE_LCTRL, true, {0x1D}},
          {SDL_SCANCODE_LALT, true, {0x38}},
          {SDL_SCANCODE_C, true, {0x2E}},
          {SDL_SCANCODE_C, false, {0xAE}}}},
        {"Print Screen alone, with a fake Shift around it",
         {{SDL_SCANCODE_PRINTSCREEN, true, {0xE0, 0x2A, 0xE0, 0x37}},
          {SDL_SCANCODE_PRINTSCREEN, false, {0xE0, 0xB7, 0xE0, 0xAA}}}},
        {"Print Screen with Shift",
         {{SDL_SCANCODE_LSHIFT, true, {0x2A}},
          {SDL_SCANCODE_PRINTSCREEN, true, {0xE0, 0x37}},
          {SDL_SCANCODE_LSHIFT, false, {0xAA}},
          {SDL_SCANCODE_PRINTSCREEN, false, {0xE0, 0xB7}}}},
        {"Alt with Print Screen is SysRq",
         {{SDL_SCANCODE_RALT, true, {0xE0, 0x38}},
          {SDL_SCANCODE_PRINTSCREEN, true, {0x54}},
          {SDL_SCANCODE_PRINTSCREEN, false, {0xD4}},
          {SDL_SCANCODE_RALT, false, {0xE0, 0xB8}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own keyboard inside play(), so cases that end with keys still down,
        // such as Ctrl-Alt-C, do not affect the next one.
        play(c.steps);
    }
}

TEST(WindowKeys, AltEnterTogglesFullscreenAndTheEnterNeverReachesThePc) {
    for (const SDL_Scancode enter : {SDL_SCANCODE_RETURN, SDL_SCANCODE_KP_ENTER}) {
        SCOPED_TRACE(SDL_GetScancodeName(enter));
        WindowKeyboard keyboard;
        // Alt is sent on as usual, because at its press nobody can know that an Enter will follow.
        EXPECT_EQ(keyboard.handle({SDL_SCANCODE_LALT, true}), KeyAction{{0x38}});
        // The press gives no codes and a set toggle flag.
        EXPECT_EQ(keyboard.handle({enter, true}), (KeyAction{{}, true}));
        // The release must be swallowed too, or the PC would get a break code for a key it never
        // saw pressed. It must not toggle a second time either.
        EXPECT_EQ(keyboard.handle({enter, false}), KeyAction{});
        EXPECT_EQ(keyboard.handle({SDL_SCANCODE_LALT, false}), KeyAction{{0xB8}});
        // Without Alt, Enter is a key again.
        EXPECT_FALSE(keyboard.handle({enter, true}).scan_codes.empty());
    }
}

TEST(WindowKeys, LosingTheKeyboardReleasesWhatIsHeld) {
    WindowKeyboard keyboard;
    keyboard.handle({SDL_SCANCODE_LSHIFT, true});
    keyboard.handle({SDL_SCANCODE_RIGHT, true});
    // Pause sends its whole sequence, releases included, when it is pressed, so it counts as held
    // on the host but has nothing left to release on the PC.
    keyboard.handle({SDL_SCANCODE_PAUSE, true});
    keyboard.handle({SDL_SCANCODE_X, true});
    // X is already up again and must not appear among the released keys.
    keyboard.handle({SDL_SCANCODE_X, false});
    Codes released = keyboard.release_all();
    // Each key's break, in any order: Shift, the grey Right; Pause has none.
    ASSERT_EQ(released.size(), 3u);
    const bool shift_first = released[0] == 0xAA;
    // The order of the two keys is free, but E0 and CD must stay next to each other, or the prefix
    // would apply to the wrong key.
    const Codes expected = shift_first ? Codes{0xAA, 0xE0, 0xCD} : Codes{0xE0, 0xCD, 0xAA};
    EXPECT_EQ(released, expected);
    // The first call forgot the held keys, so a second one has nothing to send.
    EXPECT_EQ(keyboard.release_all(), Codes{});
    // Released, the keys are up: their host releases send nothing more.
    EXPECT_EQ(keyboard.handle({SDL_SCANCODE_LSHIFT, false}), KeyAction{});
    EXPECT_EQ(keyboard.handle({SDL_SCANCODE_RIGHT, false}), KeyAction{});
}

}  // namespace
