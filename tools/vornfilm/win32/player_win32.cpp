// The player on Windows itself.
//
// A host of the classic kind: a window of its own, each frame plotted by
// VornDIB_Plot straight onto the window's device context in WM_PAINT (the
// mapping mode scales it by the largest whole number that fits, or shrinks
// a film larger than the window to fit), the film's
// palette realised for palette displays, a waitable timer at the film's frame
// period, and VornFilm_DisplayingFrame once a new frame is on screen, so the
// soundtrack plays through the wave mapper in step.
#include <windows.h>

#include <mmsystem.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "host/media_error.hpp"
#include "play/play_script.hpp"
#include "play/player.hpp"
#include "render/loaded_film.hpp"
#include "win32/wic.hpp"

namespace vornfilm::cli {
namespace {

constexpr wchar_t windowClass[] = L"vornfilm.player";

UINT KeyFor(const std::string &name) {
    if (name == "space") return VK_SPACE;
    if (name == "left") return VK_LEFT;
    if (name == "right") return VK_RIGHT;
    if (name == "home") return VK_HOME;
    if (name == "l") return 'L';
    if (name == "f") return 'F';
    if (name == "q") return 'Q';
    return VK_ESCAPE;
}

class Player {
  public:
    Player(LoadedFilm &film, int scale, bool loop, bool fullscreen) : film_(film), loop_(loop) {
        HINSTANCE instance = GetModuleHandleW(nullptr);
        WNDCLASSEXW type{};
        type.cbSize = sizeof type;
        type.style = CS_HREDRAW | CS_VREDRAW;
        type.lpfnWndProc = &Player::WindowProc;
        type.hInstance = instance;
        type.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        type.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
        type.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        type.lpszClassName = windowClass;
        RegisterClassExW(&type);
        int w = film.DisplayWidth() * std::max(scale, 1), h = film.DisplayHeight() * std::max(scale, 1);
        if (scale == 0) FitScreen(w, h);
        RECT frame{0, 0, w, h};
        AdjustWindowRectEx(&frame, WS_OVERLAPPEDWINDOW, FALSE, 0);
        window_ = CreateWindowExW(0, windowClass, L"vornfilm", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                  CW_USEDEFAULT, frame.right - frame.left, frame.bottom - frame.top, nullptr,
                                  nullptr, instance, this);
        if (!window_)
            throw InputError("no window can be opened: " +
                             win32::HresultText(HRESULT_FROM_WIN32(GetLastError())));
        // Timers tick every 15.6 ms unless asked for finer: 1 ms while the film plays.
        fineTimers_ = timeBeginPeriod(1) == TIMERR_NOERROR;
        timer_ = CreateWaitableTimerW(nullptr, FALSE, nullptr);
        if (!timer_)
            throw InputError("no timer for the frame period: " +
                             win32::HresultText(HRESULT_FROM_WIN32(GetLastError())));
        ShowWindow(window_, SW_SHOWNORMAL);
        if (fullscreen) ToggleFullscreen();
    }

    ~Player() {
        VornSound_StopPlaying();
        VornSound_CheckPlaying();
        if (timer_) CloseHandle(timer_);
        if (fineTimers_) timeEndPeriod(1);
        if (window_) DestroyWindow(window_);
        UnregisterClassW(windowClass, GetModuleHandleW(nullptr));
    }
    Player(const Player &) = delete;
    Player &operator=(const Player &) = delete;

    void Run(const std::vector<ScriptStep> &script) {
        Show(0);
        size_t step = 0;
        ULONGLONG waitUntil = 0;
        while (!quit_) {
            // Woken by the frame timer, a message, or every 10 ms to poll the sound.
            const DWORD woke = MsgWaitForMultipleObjectsEx(1, &timer_, 10, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
            if (woke == WAIT_OBJECT_0) Tick();
            MSG message;
            while (!quit_ && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                if (message.message == WM_QUIT) quit_ = true;
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
            // Script steps run together up to the next wait, as if typed at once.
            while (!quit_ && step < script.size() && GetTickCount64() >= waitUntil) {
                const ScriptStep &s = script[step++];
                if (s.action == "wait")
                    waitUntil = GetTickCount64() + ULONGLONG(s.count) * ULONGLONG(film_.PeriodMs());
                else if (s.action == "ready")
                    Report();
                else
                    Key(KeyFor(s.action));
            }
            VornSound_CheckPlaying();
        }
    }

  private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_NCCREATE) {
            auto *create = reinterpret_cast<CREATESTRUCTW *>(lParam);
            SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        }
        auto *player = reinterpret_cast<Player *>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (player) return player->Handle(window, message, wParam, lParam);
        return DefWindowProcW(window, message, wParam, lParam);
    }

    LRESULT Handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        switch (message) {
        case WM_PAINT:
            Paint(window);
            return 0;
        case WM_ERASEBKGND:
            return 1; // WM_PAINT covers the whole client area
        case WM_KEYDOWN:
            Key(UINT(wParam));
            return 0;
        case WM_QUERYNEWPALETTE:
            return RealisePalette(window, FALSE) > 0;
        case WM_PALETTECHANGED:
            if (HWND(wParam) != window) RealisePalette(window, TRUE);
            return 0;
        case WM_CLOSE:
            quit_ = true;
            return 0;
        case WM_DESTROY:
            window_ = nullptr;
            return 0;
        default:
            return DefWindowProcW(window, message, wParam, lParam);
        }
    }

    // On a palette display the film's colours get the system's entries
    // while the window is in front; the number of entries that changed.
    UINT RealisePalette(HWND window, BOOL background) {
        HPALETTE palette = VornDIBPalette_GetHPalette(&film_.Record().filmPalette);
        if (!palette) return 0;
        HDC dc = GetDC(window);
        HPALETTE previous = SelectPalette(dc, palette, background);
        const UINT changed = RealizePalette(dc);
        SelectPalette(dc, previous, TRUE);
        ReleaseDC(window, dc);
        if (changed > 0) InvalidateRect(window, nullptr, FALSE);
        return changed;
    }

    // The client size for the largest whole scale that fits the screen's
    // work area (the taskbar and the window's frame left out); a film larger
    // than that is shrunk to fit, its shape kept.
    void FitScreen(int &w, int &h) const {
        RECT work{};
        if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0)) return;
        RECT frame{0, 0, 0, 0};
        AdjustWindowRectEx(&frame, WS_OVERLAPPEDWINDOW, FALSE, 0);
        const int roomW = std::max(int(work.right - work.left - (frame.right - frame.left)), 64);
        const int roomH = std::max(int(work.bottom - work.top - (frame.bottom - frame.top)), 64);
        const int fw = film_.DisplayWidth(), fh = film_.DisplayHeight();
        const int scale = std::min(roomW / fw, roomH / fh);
        if (scale >= 1) {
            w = fw * std::min(scale, 16), h = fh * std::min(scale, 16);
            return;
        }
        const double shrink = std::min(double(roomW) / fw, double(roomH) / fh);
        w = std::max(1, int(fw * shrink)), h = std::max(1, int(fh * shrink));
    }

    struct Placement {
        int left, top, width, height; // the picture in the client area
    };
    // The largest whole-number scale that fits the client area, centred; a
    // client area smaller than the film shrinks it, its shape kept.
    Placement Place(HWND window) const {
        RECT client;
        GetClientRect(window, &client);
        const int w = film_.DisplayWidth(), h = film_.DisplayHeight();
        const int scale = int(std::min(client.right / w, client.bottom / h));
        int width = w * scale, height = h * scale;
        if (scale < 1) {
            const double shrink = std::min(double(client.right) / w, double(client.bottom) / h);
            width = std::max(1, int(w * shrink)), height = std::max(1, int(h * shrink));
        }
        return {int(client.right - width) / 2, int(client.bottom - height) / 2, width, height};
    }

    void Paint(HWND window) {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        RECT client;
        GetClientRect(window, &client);
        const int w = film_.DisplayWidth(), h = film_.DisplayHeight();
        const auto [left, top, width, height] = Place(window);
        // Black around the picture, never under it, so nothing flickers.
        HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        const RECT bands[] = {{0, 0, client.right, top},
                              {0, top + height, client.right, client.bottom},
                              {0, top, left, top + height},
                              {left + width, top, client.right, top + height}};
        for (const RECT &band : bands)
            if (band.right > band.left && band.bottom > band.top) FillRect(dc, &band, black);
        HPALETTE palette = VornDIBPalette_GetHPalette(&film_.Record().filmPalette);
        HPALETTE previous = palette ? SelectPalette(dc, palette, FALSE) : nullptr;
        if (palette) RealizePalette(dc);
        VornDIB *dib = VornFilm_GetDIB(&film_.Record(), frame_);
        if (dib && dib->pixels) {
            // Logical units of the film's display pixels, mapped onto the picture's place.
            SetMapMode(dc, MM_ANISOTROPIC);
            SetWindowExtEx(dc, w, h, nullptr);
            SetViewportExtEx(dc, width, height, nullptr);
            SetViewportOrgEx(dc, left, top, nullptr);
            VornDIB_Plot(dib, dc, 0, 0);
            SetMapMode(dc, MM_TEXT);
            SetViewportOrgEx(dc, 0, 0, nullptr);
        }
        if (palette) SelectPalette(dc, previous, TRUE);
        EndPaint(window, &paint);
        if (report_) {
            // The frame is on screen: its sounds start now.
            report_ = false;
            VornFilm_DisplayingFrame(&film_.Record(), frame_);
        }
    }

    // Shows a frame; the next one is due a whole period later.
    void Show(int32_t frame) {
        frame_ = frame;
        report_ = true;
        LARGE_INTEGER due;
        due.QuadPart = -LONGLONG(film_.PeriodMs()) * 10000; // 100 ns units, relative
        SetWaitableTimer(timer_, &due, film_.PeriodMs(), nullptr, nullptr, FALSE);
        InvalidateRect(window_, nullptr, FALSE);
        UpdateWindow(window_);
        Title();
    }

    void Tick() {
        if (paused_) return;
        if (frame_ + 1 < film_.FrameCount()) {
            Show(frame_ + 1);
        } else if (loop_) {
            Show(0);
        } else {
            paused_ = true; // stays on the last frame; space starts again
            Title();
        }
    }

    void Key(UINT key) {
        const int last = film_.FrameCount() - 1;
        switch (key) {
        case VK_SPACE:
            paused_ = !paused_;
            if (!paused_ && frame_ == last && !loop_)
                Show(0);
            else if (!paused_)
                Show(frame_); // the timer starts a whole period from now
            Title();
            break;
        case VK_LEFT:
            paused_ = true;
            Show(frame_ > 0 ? frame_ - 1 : (loop_ ? last : 0));
            break;
        case VK_RIGHT:
            paused_ = true;
            Show(frame_ < last ? frame_ + 1 : (loop_ ? 0 : last));
            break;
        case VK_HOME:
            Show(0);
            break;
        case 'L':
            loop_ = !loop_;
            Title();
            break;
        case 'F':
            ToggleFullscreen();
            break;
        case 'Q':
        case VK_ESCAPE:
            quit_ = true;
            break;
        default:
            break;
        }
    }

    void ToggleFullscreen() {
        if (!fullscreen_) {
            GetWindowRect(window_, &windowed_);
            MONITORINFO monitor{};
            monitor.cbSize = sizeof monitor;
            GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST), &monitor);
            SetWindowLongPtrW(window_, GWL_STYLE, WS_POPUP | WS_VISIBLE);
            const RECT &m = monitor.rcMonitor;
            SetWindowPos(window_, HWND_TOP, m.left, m.top, m.right - m.left, m.bottom - m.top,
                         SWP_FRAMECHANGED);
        } else {
            SetWindowLongPtrW(window_, GWL_STYLE, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
            SetWindowPos(window_, nullptr, windowed_.left, windowed_.top, windowed_.right - windowed_.left,
                         windowed_.bottom - windowed_.top, SWP_FRAMECHANGED | SWP_NOZORDER);
        }
        fullscreen_ = !fullscreen_;
        InvalidateRect(window_, nullptr, FALSE);
    }

    // For scripts: the frame shown and where its picture is on the screen
    // (Windows keeps a window wider than a small film, which is centred in it).
    void Report() {
        UpdateWindow(window_);
        const Placement at = Place(window_);
        POINT origin{at.left, at.top};
        ClientToScreen(window_, &origin);
        wchar_t title[512] = L"";
        GetWindowTextW(window_, title, int(std::size(title)));
        std::printf("ready frame=%d paused=%d loop=%d x=%ld y=%ld w=%d h=%d title=%s\n", frame_, paused_,
                    loop_, origin.x, origin.y, at.width, at.height, win32::Utf8(title).c_str());
        std::fflush(stdout);
    }

    void Title() {
        std::string name = film_.Path();
        const size_t slash = name.find_last_of("/\\");
        if (slash != std::string::npos) name = name.substr(slash + 1);
        // Counted from 1 here, as people count frames on screen.
        const std::string title = name + " - frame " + std::to_string(frame_ + 1) + " of " +
                                  std::to_string(film_.FrameCount()) + (paused_ ? " (paused)" : "") +
                                  (loop_ ? " (loop)" : "");
        SetWindowTextW(window_, win32::Wide(title).c_str());
    }

    LoadedFilm &film_;
    HWND window_ = nullptr;
    HANDLE timer_ = nullptr;
    bool fineTimers_ = false;
    RECT windowed_{};
    int32_t frame_ = 0;
    bool report_ = false; // the frame shown has not yet been reported to the film
    bool paused_ = false;
    bool loop_;
    bool quit_ = false;
    bool fullscreen_ = false;
};

} // namespace

const PlayerNotes kPlayerNotes{"the frame and where its picture is",
                               "Sound plays through the Windows wave mapper."};

void PlayFilm(LoadedFilm &film, int scale, bool loop, bool fullscreen,
              const std::vector<ScriptStep> &script) {
    Player player(film, scale, loop, fullscreen);
    player.Run(script);
}

} // namespace vornfilm::cli
