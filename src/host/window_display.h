#pragma once
// The window front-end: the emulated display in a window of its own, drawn from the frames the
// renderer makes (every mode, cursor and blink as the virtual clock has them), and the window's
// keyboard as the emulated PC's (window_keys.h).
//
// The picture keeps the 4:3 shape of the monitor in a window of any size, centred on black;
// Alt+Enter switches to and from fullscreen. Nothing here waits for the host: the window is
// drawn without vertical sync, and events are taken without waiting.

#include <cstdint>
#include <memory>
#include <string>

#include "host/window_keys.h"
#include "platform/clock.h"
#include "platform/video/frame.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace basrun::platform {
class KeyboardController;
}

namespace basrun::host {

// How often the run loop takes the window's events, in virtual time.
constexpr platform::Clocks WINDOW_POLL_INTERVAL = platform::clocks_from_ms(10);
// The fastest the window is drawn, in host time: a monitor's frame rate.
constexpr uint64_t WINDOW_FRAME_NS = 1'000'000'000 / 60;

// The window's size when it opens: twice 640 x 480.
constexpr int WINDOW_START_WIDTH = 1280;
constexpr int WINDOW_START_HEIGHT = 960;

// Where the picture goes in the window: the largest 4:3 rectangle that fits, centred.
struct PictureRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const PictureRect&, const PictureRect&) = default;
};
PictureRect fit_picture(int window_width, int window_height);

class WindowDisplay {
public:
    // Opens the window; nothing, and `error` saying why, when the host has no display for it.
    static std::unique_ptr<WindowDisplay> open(std::string& error);
    ~WindowDisplay();
    WindowDisplay(const WindowDisplay&) = delete;
    WindowDisplay& operator=(const WindowDisplay&) = delete;

    // Takes the events that came since the last look. Keys go to the keyboard controller as a
    // keyboard sends them, whether or not the BIOS buffer has room (it overflows as a PC's does);
    // a resized or uncovered window is drawn again at the next show(). True once the window was
    // closed (it is hidden then, and takes no more keys).
    bool poll(platform::KeyboardController& keyboard);
    bool closed() const { return m_closed; }
    // Draws the frame when it is not the picture shown, or the window needs drawing anyway.
    void show(const platform::Frame& frame);

    // "basrun - " and the program's name.
    void set_program(const std::string& name);
    bool fullscreen() const;
    uint32_t window_id() const;
    // What the window shows now, read back from the renderer.
    platform::Frame window_pixels() const;

private:
    WindowDisplay() = default;
    void toggle_fullscreen();
    void present();
    // The picture into the renderer's back buffer: black, the frame in the 4:3 rectangle.
    void draw() const;

    SDL_Window* m_window = nullptr;
    SDL_Renderer* m_renderer = nullptr;
    SDL_Texture* m_texture = nullptr;
    platform::Frame m_shown;  // the frame in the texture
    bool m_stale = true;      // the window needs drawing whatever the frame
    bool m_closed = false;
    WindowKeyboard m_keyboard;
};

}  // namespace basrun::host
