// The player on Linux: a window of SDL's.
//
// The host's road: for each frame shown, VornFilm_GetDIB and a plot, then
// VornFilm_DisplayingFrame so the soundtrack starts the frame's sounds, and
// VornSound_CheckPlaying polled between frames. The window paces the film.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>

#include <dlfcn.h>

#include <SDL.h>

#include "host/media_error.hpp"
#include "play/play_script.hpp"
#include "play/player.hpp"
#include "render/frame_renderer.hpp"

namespace vornfilm::cli {
namespace {

// SDL and the thirty libraries it needs are opened when a window is, not at
// the program's start: only `play` shows one, and every other command starts
// faster without them.
// Every SDL 2 release keeps this name.
static_assert(SDL_MAJOR_VERSION == 2, "the library's name below is SDL 2's");
constexpr const char *sdlLibrary = "libSDL2-2.0.so.0";

#define VORNFILM_SDL_CALLS(X)                                                                                \
    X(CreateRenderer)                                                                                        \
    X(CreateTexture)                                                                                         \
    X(CreateWindow)                                                                                          \
    X(Delay)                                                                                                 \
    X(DestroyRenderer)                                                                                       \
    X(DestroyTexture) X(DestroyWindow) X(GetCurrentVideoDriver) X(GetDisplayUsableBounds) X(GetError)        \
        X(GetTicks64) X(GetWindowFlags) X(GetWindowPosition) X(GetWindowSize) X(GetWindowTitle) X(Init)      \
            X(PollEvent) X(Quit) X(RenderClear) X(RenderCopy) X(RenderPresent) X(RenderSetIntegerScale)      \
                X(RenderSetLogicalSize) X(SetHint) X(SetRenderDrawColor) X(SetWindowFullscreen)              \
                    X(SetWindowSize) X(SetWindowTitle) X(UpdateTexture)

struct SdlCalls {
#define VORNFILM_SDL_FIELD(name) decltype(&::SDL_##name) name = nullptr;
    VORNFILM_SDL_CALLS(VORNFILM_SDL_FIELD)
#undef VORNFILM_SDL_FIELD
};

const SdlCalls &Sdl() {
    static std::once_flag opened;
    static SdlCalls calls;
    static std::string failure;
    std::call_once(opened, [] {
        void *library = dlopen(sdlLibrary, RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            const char *why = dlerror();
            failure =
                std::string("play needs SDL 2 (") + sdlLibrary + "): " + (why ? why : "it cannot be opened");
            return;
        }
#define VORNFILM_SDL_FIND(name)                                                                              \
    calls.name = reinterpret_cast<decltype(calls.name)>(dlsym(library, "SDL_" #name));                       \
    if (!calls.name && failure.empty()) failure = std::string(sdlLibrary) + " has no SDL_" #name;
        VORNFILM_SDL_CALLS(VORNFILM_SDL_FIND)
#undef VORNFILM_SDL_FIND
    });
    if (!failure.empty()) throw InputError(failure);
    return calls;
}

// No window (no display, no video driver) is the user's setting, not a fault of ours.
struct SdlError : InputError {
    explicit SdlError(const std::string &what) : InputError(what + ": " + Sdl().GetError()) {}
};

struct NoDisplay : InputError {
    NoDisplay()
        : InputError(
              "no display to open a window on (DISPLAY is not set); vornfilm export makes a GIF, a WAV "
              "or a video instead") {}
};

SDL_Keycode KeyFor(const std::string &name) {
    if (name == "space") return SDLK_SPACE;
    if (name == "left") return SDLK_LEFT;
    if (name == "right") return SDLK_RIGHT;
    if (name == "home") return SDLK_HOME;
    if (name == "l") return SDLK_l;
    if (name == "f") return SDLK_f;
    if (name == "q") return SDLK_q;
    return SDLK_ESCAPE;
}

class Player {
  public:
    Player(LoadedFilm &film, int scale, bool loop, bool fullscreen)
        : film_(film), renderer_(film), loop_(loop) {
        auto set = [](const char *name) { return std::getenv(name) && *std::getenv(name); };
        if (!set("DISPLAY") && !set("WAYLAND_DISPLAY") && !set("SDL_VIDEODRIVER")) throw NoDisplay();
        Sdl().SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
        // The player writes nothing, so Ctrl-C and SIGTERM go back to SDL,
        // which makes them a quit like the window's close button.
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGTERM, SIG_DFL);
        // Sound goes through the library's own wave output, not SDL's.
        if (Sdl().Init(SDL_INIT_VIDEO) != 0) throw SdlError("no window can be opened");
        // Without a display SDL falls back to drivers that show nothing; a
        // player that plays unseen would only hang, unless asked for.
        const std::string driver = Sdl().GetCurrentVideoDriver() ? Sdl().GetCurrentVideoDriver() : "";
        if ((driver == "offscreen" || driver == "dummy") && !set("SDL_VIDEODRIVER")) {
            Sdl().Quit();
            throw NoDisplay();
        }
        int w = film.DisplayWidth() * std::max(scale, 1), h = film.DisplayHeight() * std::max(scale, 1);
        if (scale == 0) FitScreen(w, h);
        window_ = Sdl().CreateWindow("vornfilm", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                                     fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
        if (!window_) throw SdlError("no window can be opened");
        sdl_ = Sdl().CreateRenderer(window_, -1, 0);
        if (!sdl_) sdl_ = Sdl().CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
        if (!sdl_) throw SdlError("the window cannot be drawn");
        Sdl().RenderSetLogicalSize(sdl_, film.DisplayWidth(), film.DisplayHeight());
        // Whole multiples keep pixels square; a film larger than the screen
        // is shrunk to fit instead.
        Sdl().RenderSetIntegerScale(sdl_, w >= film.DisplayWidth() && h >= film.DisplayHeight() ? SDL_TRUE
                                                                                                : SDL_FALSE);
        windowW_ = w, windowH_ = h;
        texture_ = Sdl().CreateTexture(sdl_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                       film.DisplayWidth(), film.DisplayHeight());
        if (!texture_) throw SdlError("the window cannot be drawn");
    }

    ~Player() {
        VornSound_StopPlaying();
        VornSound_CheckPlaying();
        if (texture_) Sdl().DestroyTexture(texture_);
        if (sdl_) Sdl().DestroyRenderer(sdl_);
        if (window_) Sdl().DestroyWindow(window_);
        Sdl().Quit();
    }
    Player(const Player &) = delete;
    Player &operator=(const Player &) = delete;

    // The window size for the largest whole scale that fits the display's
    // usable area (its panels and the window's frame left out); a film
    // larger than that is shrunk to fit, its shape kept.
    void FitScreen(int &w, int &h) const {
        SDL_Rect usable{0, 0, 0, 0};
        if (Sdl().GetDisplayUsableBounds(0, &usable) != 0 || usable.w <= 0 || usable.h <= 0) return;
        constexpr int frame = 48; // title bar and borders, roughly
        const int room_w = std::max(usable.w - frame, 64), room_h = std::max(usable.h - frame, 64);
        const int fw = film_.DisplayWidth(), fh = film_.DisplayHeight();
        if (fw <= 0 || fh <= 0) return;
        const int scale = std::min(room_w / fw, room_h / fh);
        if (scale >= 1) {
            w = fw * std::min(scale, 16), h = fh * std::min(scale, 16);
            return;
        }
        const double shrink = std::min(double(room_w) / fw, double(room_h) / fh);
        w = std::max(1, int(fw * shrink)), h = std::max(1, int(fh * shrink));
    }

    void Run(const std::vector<ScriptStep> &script) {
        Show(0);
        size_t step = 0;
        uint64_t waitUntil = 0;
        while (!quit_) {
            SDL_Event event;
            while (Sdl().PollEvent(&event))
                Handle(event);
            // Script steps run together up to the next wait, as if typed at once.
            while (!quit_ && step < script.size() && Sdl().GetTicks64() >= waitUntil) {
                const ScriptStep &s = script[step++];
                if (s.action == "wait") {
                    waitUntil = Sdl().GetTicks64() + uint64_t(s.count) * uint64_t(film_.PeriodMs());
                } else if (s.action == "ready") {
                    Report();
                } else {
                    SDL_Event key{};
                    key.type = SDL_KEYDOWN;
                    key.key.keysym.sym = KeyFor(s.action);
                    Handle(key);
                }
            }
            const uint64_t now = Sdl().GetTicks64();
            if (!paused_ && now >= next_) {
                if (frame_ + 1 < film_.FrameCount()) {
                    Show(frame_ + 1);
                } else if (loop_) {
                    Show(0);
                } else {
                    paused_ = true; // stays on the last frame; space starts again
                    Title();
                }
            }
            VornSound_CheckPlaying();
            Sdl().Delay(paused_ ? 10 : uint32_t(std::min<uint64_t>(next_ > now ? next_ - now : 0, 5)));
        }
    }

  private:
    void Handle(const SDL_Event &event) {
        if (event.type == SDL_QUIT) quit_ = true;
        if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_EXPOSED) Present();
        if (event.type != SDL_KEYDOWN) return;
        const int last = film_.FrameCount() - 1;
        switch (event.key.keysym.sym) {
        case SDLK_SPACE:
            paused_ = !paused_;
            if (!paused_ && frame_ == last && !loop_) Show(0);
            Title();
            break;
        case SDLK_LEFT:
            paused_ = true;
            Show(frame_ > 0 ? frame_ - 1 : (loop_ ? last : 0));
            break;
        case SDLK_RIGHT:
            paused_ = true;
            Show(frame_ < last ? frame_ + 1 : (loop_ ? 0 : last));
            break;
        case SDLK_HOME:
            Show(0);
            break;
        case SDLK_l:
            loop_ = !loop_;
            Title();
            break;
        case SDLK_f: {
            const bool full = Sdl().GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
            Sdl().SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
            if (full) Sdl().SetWindowSize(window_, windowW_, windowH_);
            Present();
            break;
        }
        case SDLK_q:
        case SDLK_ESCAPE:
            quit_ = true;
            break;
        default:
            break;
        }
    }

    // Shows a frame as the library expects: its bitmap, then the report that
    // the frame is on screen, which starts the frame's sounds. The next frame
    // is due one period later.
    void Show(int32_t frame) {
        frame_ = frame;
        const uint32_t *pixels = renderer_.RenderXrgb(frame);
        Sdl().UpdateTexture(texture_, nullptr, pixels, film_.DisplayWidth() * 4);
        Present();
        VornFilm_DisplayingFrame(&film_.Record(), frame);
        next_ = Sdl().GetTicks64() + uint64_t(film_.PeriodMs());
        Title();
    }

    // For scripts: the frame shown and where the window is, on stdout.
    void Report() {
        Present();
        int x = 0, y = 0, w = 0, h = 0;
        Sdl().GetWindowPosition(window_, &x, &y);
        Sdl().GetWindowSize(window_, &w, &h);
        std::printf("ready frame=%d paused=%d loop=%d x=%d y=%d w=%d h=%d title=%s\n", frame_, paused_, loop_,
                    x, y, w, h, Sdl().GetWindowTitle(window_));
        std::fflush(stdout);
    }

    void Present() {
        Sdl().SetRenderDrawColor(sdl_, 0, 0, 0, 255);
        Sdl().RenderClear(sdl_);
        Sdl().RenderCopy(sdl_, texture_, nullptr, nullptr);
        Sdl().RenderPresent(sdl_);
    }

    void Title() {
        std::string name = film_.Path();
        const size_t slash = name.rfind('/');
        if (slash != std::string::npos) name = name.substr(slash + 1);
        // Counted from 1 here, as people count frames on screen.
        const std::string title = name + " - frame " + std::to_string(frame_ + 1) + " of " +
                                  std::to_string(film_.FrameCount()) + (paused_ ? " (paused)" : "") +
                                  (loop_ ? " (loop)" : "");
        Sdl().SetWindowTitle(window_, title.c_str());
    }

    LoadedFilm &film_;
    FrameRenderer renderer_;
    SDL_Window *window_ = nullptr;
    SDL_Renderer *sdl_ = nullptr;
    SDL_Texture *texture_ = nullptr;
    int32_t frame_ = 0;
    uint64_t next_ = 0; // when the next frame is due, in SDL ticks
    bool paused_ = false;
    bool loop_;
    bool quit_ = false;
    int windowW_ = 0, windowH_ = 0; // the window's size outside fullscreen
};

} // namespace

const PlayerNotes kPlayerNotes{"the frame and window place",
                               "Sound plays on the default ALSA device (VORNFILM_AUDIO=null for none)."};

void PlayFilm(LoadedFilm &film, int scale, bool loop, bool fullscreen,
              const std::vector<ScriptStep> &script) {
    Player player(film, scale, loop, fullscreen);
    player.Run(script);
}

} // namespace vornfilm::cli
