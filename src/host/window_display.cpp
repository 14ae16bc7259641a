/*
 * Shows emulated frames in an SDL window and passes the window's key events to the keyboard
 * controller. open() makes the window and its renderer or reports why it could not; after that
 * poll() drains the event queue and show() uploads a frame to a texture and presents it. The two
 * meet in m_stale, which poll() sets when the window changed so that show() draws even an
 * unchanged frame, and in m_closed, after which keys and frames are ignored.
 */
#include "host/window_display.h"

#include <SDL.h>

#include <algorithm>

#include "platform/devices/keyboard8042.h"

namespace basrun::host {

namespace {

// A PC monitor's picture is 4:3 whatever the mode's pixels.
constexpr int ASPECT_WIDTH = 4;
constexpr int ASPECT_HEIGHT = 3;
constexpr int SMALLEST_PICTURE_WIDTH = 640;
constexpr int SMALLEST_PICTURE_HEIGHT = 480;
// The frames' 0x00RRGGBB pixels, as they are.
constexpr uint32_t FRAME_FORMAT = SDL_PIXELFORMAT_RGB888;
constexpr int BYTES_PER_PIXEL = 4;

// SDL keeps only the latest error text, so this has to run before another SDL call can replace it.
std::string sdl_error(const char* what) { return std::string(what) + ": " + SDL_GetError(); }

// Twice 640 x 480 where the screen has room, else the largest whole multiple that fits.
void start_size(int& width, int& height) {
    width = WINDOW_START_WIDTH;
    height = WINDOW_START_HEIGHT;
    SDL_Rect usable{};
    // When the screen's bounds cannot be had, the full start size stands.
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return;
    // Whole divisions pick the scale: 1920 x 1040 gives min(3, 2, 2) = 2, and 1366 x 728 gives
    // min(2, 1, 2) = 1. On a screen smaller than one picture a quotient is 0, and the max keeps
    // the window from having no size.
    const int scale = std::max(1, std::min({usable.w / SMALLEST_PICTURE_WIDTH, usable.h / SMALLEST_PICTURE_HEIGHT,
                                            WINDOW_START_WIDTH / SMALLEST_PICTURE_WIDTH}));
    width = SMALLEST_PICTURE_WIDTH * scale;
    height = SMALLEST_PICTURE_HEIGHT * scale;
}

}  // namespace

// The tighter side sets the height and the width follows from it. 1280 x 720 gives min(720, 960) =
// 720 high and 960 wide, at x 160; 600 x 800 gives min(800, 450) = 450 high and 600 wide, at y
// 175. A window without area gives an empty rectangle.
PictureRect fit_picture(int window_width, int window_height) {
    if (window_width <= 0 || window_height <= 0) return {};
    PictureRect picture;
    picture.height = std::min(window_height, window_width * ASPECT_HEIGHT / ASPECT_WIDTH);
    picture.width = picture.height * ASPECT_WIDTH / ASPECT_HEIGHT;
    picture.x = (window_width - picture.width) / 2;
    picture.y = (window_height - picture.height) / 2;
    return picture;
}

std::unique_ptr<WindowDisplay> WindowDisplay::open(std::string& error) {
    // The signals stay basrun's own (signal_guard.h), not quit events of the window.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The subsystems the front-end uses; the speaker's sound would join here.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = sdl_error("cannot open a window");
        return nullptr;
    }
    // Owned from here on, so that each early return below runs the destructor, which also undoes
    // the SDL_InitSubSystem() above. The constructor is private, out of make_unique's reach.
    std::unique_ptr<WindowDisplay> display(new WindowDisplay);
    int width = 0, height = 0;
    start_size(width, height);
    display->m_window =
        SDL_CreateWindow("basrun", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, SDL_WINDOW_RESIZABLE);
    if (!display->m_window) {
        error = sdl_error("cannot open a window");
        return nullptr;
    }
    SDL_SetWindowMinimumSize(display->m_window, SMALLEST_PICTURE_WIDTH / 2, SMALLEST_PICTURE_HEIGHT / 2);
    // Without vertical sync: presenting a picture never holds the machine back.
    display->m_renderer = SDL_CreateRenderer(display->m_window, -1, SDL_RENDERER_ACCELERATED);
    // A host without accelerated drawing falls back to SDL's software renderer.
    if (!display->m_renderer) display->m_renderer = SDL_CreateRenderer(display->m_window, -1, SDL_RENDERER_SOFTWARE);
    if (!display->m_renderer) {
        error = sdl_error("cannot draw in the window");
        return nullptr;
    }
    // There is no texture before the first show(), so this paints the window black.
    display->present();
    return display;
}

// The texture belongs to the renderer and the renderer to the window, hence the order. The null
// checks cover an open() that stopped halfway.
WindowDisplay::~WindowDisplay() {
    if (m_texture) SDL_DestroyTexture(m_texture);
    if (m_renderer) SDL_DestroyRenderer(m_renderer);
    if (m_window) SDL_DestroyWindow(m_window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool WindowDisplay::poll(platform::KeyboardController& keyboard) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        // Once closed, the rest of the queue is still emptied but has no effect.
        if (m_closed) continue;
        switch (event.type) {
            case SDL_QUIT: m_closed = true; break;
            case SDL_WINDOWEVENT:
                switch (event.window.event) {
                    case SDL_WINDOWEVENT_CLOSE: m_closed = true; break;
                    // The releases of keys held now would go to another window, so their breaks
                    // are sent at once.
                    case SDL_WINDOWEVENT_FOCUS_LOST: keyboard.type(m_keyboard.release_all()); break;
                    default: m_stale = true; break;
                }
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                const KeyAction action = m_keyboard.handle({event.key.keysym.scancode, event.type == SDL_KEYDOWN});
                if (action.toggle_fullscreen) toggle_fullscreen();
                keyboard.type(action.scan_codes);
                break;
            }
            default: break;
        }
    }
    if (m_closed) SDL_HideWindow(m_window);
    return m_closed;
}

void WindowDisplay::toggle_fullscreen() {
    // The desktop kind of fullscreen keeps the screen's own mode; draw() fits the picture to the
    // new size.
    SDL_SetWindowFullscreen(m_window, fullscreen() ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    m_stale = true;
}

void WindowDisplay::set_program(const std::string& name) { SDL_SetWindowTitle(m_window, ("basrun - " + name).c_str()); }

bool WindowDisplay::fullscreen() const { return SDL_GetWindowFlags(m_window) & SDL_WINDOW_FULLSCREEN_DESKTOP; }

uint32_t WindowDisplay::window_id() const { return SDL_GetWindowID(m_window); }

void WindowDisplay::show(const platform::Frame& frame) {
    if (m_closed) return;
    const bool same_size = frame.width == m_shown.width && frame.height == m_shown.height;
    // The same picture in an undisturbed window costs no more than this comparison.
    if (!m_stale && same_size && frame.pixels == m_shown.pixels) return;
    // A texture's size is fixed when it is made, so a frame of another size needs a new one.
    if (!same_size && m_texture) {
        SDL_DestroyTexture(m_texture);
        m_texture = nullptr;
    }
    if (!m_texture && frame.width > 0 && frame.height > 0)
        m_texture = SDL_CreateTexture(m_renderer, FRAME_FORMAT, SDL_TEXTUREACCESS_STREAMING, frame.width, frame.height);
    // The pitch is in bytes: a row of 640 pixels is 2560.
    if (m_texture) SDL_UpdateTexture(m_texture, nullptr, frame.pixels.data(), frame.width * BYTES_PER_PIXEL);
    m_shown = frame;
    present();
}

void WindowDisplay::present() {
    draw();
    SDL_RenderPresent(m_renderer);
    m_stale = false;
}

void WindowDisplay::draw() const {
    // The whole buffer is cleared each time, as the picture leaves bars in a window that is not
    // 4:3 and SDL does not keep the buffer's contents after a present.
    SDL_SetRenderDrawColor(m_renderer, 0, 0, 0, SDL_ALPHA_OPAQUE);
    SDL_RenderClear(m_renderer);
    if (m_texture) {
        int width = 0, height = 0;
        SDL_GetRendererOutputSize(m_renderer, &width, &height);
        const PictureRect picture = fit_picture(width, height);
        const SDL_Rect target{picture.x, picture.y, picture.width, picture.height};
        SDL_RenderCopy(m_renderer, m_texture, nullptr, &target);
    }
}

// Drawn again and read before it is presented: what a renderer's presented picture holds
// afterwards is its own affair.
platform::Frame WindowDisplay::window_pixels() const {
    draw();
    int width = 0, height = 0;
    SDL_GetRendererOutputSize(m_renderer, &width, &height);
    platform::Frame pixels;
    // SDL writes height rows of width * 4 bytes straight into the vector, so it needs its room
    // first.
    pixels.resize(uint16_t(width), uint16_t(height));
    SDL_RenderReadPixels(m_renderer, nullptr, FRAME_FORMAT, pixels.pixels.data(), width * BYTES_PER_PIXEL);
    return pixels;
}

}  // namespace basrun::host
