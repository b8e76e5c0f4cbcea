// The player core: one film record, the clock and the capture, for the page.
#include "player.h"

#include <memory>
#include <string>
#include <vector>

#include <vornfilm/film_check.hpp>
#include <vornfilm/timeline.hpp>
#include <vornfilm/vornfilm.hpp>
#include <vornfilm/wave_capture.h>

#include "film_clock.hpp"
#include "film_info.hpp"
#include "frame_image.hpp"

namespace {

using vornweb::FilmClock;

// One frame begun within the last rendered span. offset counts sample frames from the span's
// start, not single values of the stereo buffer.
struct FrameStart {
    uint32_t offset;
    int32_t frame;
};

// What the exported functions share. file holds bytes between vornweb_file_buffer and
// vornweb_load; sampleRate outlives a film, so the next one is timed at the same rate; samples and
// starts describe the last rendered span. Functions that read the film record test playable first.
struct Player {
    std::vector<uint8_t> file;
    vornfilm::Film film;
    bool playable = false;
    std::string info = "{}";
    FilmClock clock;
    uint32_t sampleRate = 44100;
    bool audioStarted = false;
    vornweb::FrameImage picture;
    std::vector<int16_t> samples;
    std::vector<FrameStart> starts;
};

Player &State() {
    static Player player;
    return player;
}

// The sound is stopped while the film is still there, before its record goes. The clock is left
// with no frames; info and the wave capture stay as they are.
void Unload(Player &player) {
    if (player.film.loaded()) VornSound_StopPlaying();
    player.film.Reset();
    player.playable = false;
    player.clock.Configure(0, vornfilm::kDefaultFramePeriodMs, player.sampleRate);
}

// A film the library loaded but the page cannot show says so here.
std::string ShowableReason(const VornFilm &film) {
    if (film.frameCount <= 0) return "the film has no frames";
    // A negative size becomes 0 before the cast, which would otherwise turn it into a huge number.
    const uint64_t width = film.frameDisplayWidth > 0 ? static_cast<uint64_t>(film.frameDisplayWidth) : 0;
    const uint64_t height = film.frameDisplayHeight > 0 ? static_cast<uint64_t>(film.frameDisplayHeight) : 0;
    if (width == 0 || height == 0 || film.frameWidth <= 0 || film.frameHeight <= 0)
        return "frames of " + std::to_string(film.frameDisplayWidth) + " x " +
               std::to_string(film.frameDisplayHeight) + " cannot be shown";
    // Every picture is held in the page's memory, which is small.
    if (width * height > vornweb::kMaxPicturePixels)
        return "frames of " + std::to_string(width) + " x " + std::to_string(height) + " = " +
               std::to_string(width * height) + " pixels are over the web player's limit of " +
               std::to_string(vornweb::kMaxPicturePixels) +
               " pixels; the vornfilm program plays and exports larger films (--max-pixels)";
    return {};
}

} // namespace

extern "C" {

int32_t vornweb_start_audio(uint32_t sampleRate) {
    Player &player = State();
    // A refused rate changes nothing, not even a capture already running.
    if (sampleRate < 1000) return 0;
    if (player.audioStarted) VornWaveCapture_End();
    player.audioStarted = VornWaveCapture_Begin(sampleRate, 2) == MMSYSERR_NOERROR;
    player.sampleRate = sampleRate;
    // Read before Configure lays out the clock anew, then sought again, so that a change of rate
    // keeps the current frame; it plays from its start.
    const int32_t frame = player.clock.frame();
    player.clock.Configure(player.playable ? player.film->frameCount : 0, player.clock.periodMs(),
                           sampleRate);
    player.clock.Seek(frame);
    return player.audioStarted ? 1 : 0;
}

uint8_t *vornweb_file_buffer(uint32_t size) {
    Player &player = State();
    // The buffer is zeroed. Its address holds until the next call here or the next load, which
    // empties it.
    player.file.assign(size, 0);
    return player.file.data();
}

int32_t vornweb_load(void) {
    Player &player = State();
    // The old film goes first, so a refused file leaves no film rather than the one before.
    Unload(player);
    const auto size = static_cast<uint32_t>(player.file.size());
    player.film.Load(player.file.data(), size);
    // The checker is asked only why a film was refused.
    vornfilm::FilmCheck check;
    if (player.film.loaded()) {
        check.loadable = true;
        check.chunks = vornweb::ListChunks(player.file.data(), size);
        check.reason = ShowableReason(*player.film);
    } else {
        check = vornfilm::CheckFilm(player.file.data(), size);
        if (check.reason.empty()) check.reason = "the film was refused";
    }
    player.playable = player.film.loaded() && check.reason.empty();
    // The report is made while the file's bytes are still there. A film that loaded but cannot be
    // shown is passed as null, so it is reported as not loadable, with the reason from
    // ShowableReason.
    player.info =
        vornweb::DescribeFilm(player.file.data(), size, check, player.playable ? player.film.get() : nullptr);
    // clear alone would keep the memory; shrink_to_fit asks for it to be given back.
    player.file.clear();
    player.file.shrink_to_fit();
    if (!player.playable) {
        Unload(player);
        return 0;
    }
    player.clock.Configure(player.film->frameCount, player.film->framePeriod, player.sampleRate);
    return 1;
}

const char *vornweb_info(void) {
    return State().info.c_str();
}

int32_t vornweb_frame_count(void) {
    return State().playable ? State().film->frameCount : 0;
}
int32_t vornweb_display_width(void) {
    return State().playable ? State().film->frameDisplayWidth : 0;
}
int32_t vornweb_display_height(void) {
    return State().playable ? State().film->frameDisplayHeight : 0;
}
// Taken from the clock and not from the film's own field: a film with a period of 0 reports the
// 125 ms it plays at.
int32_t vornweb_period(void) {
    return State().clock.periodMs();
}

// Does not touch the clock, so the page can ask for a frame other than the current one.
const uint8_t *vornweb_frame_rgba(int32_t frame) {
    Player &player = State();
    if (!player.playable || frame < 0 || frame >= player.film->frameCount) return nullptr;
    VornDIB *bitmap = VornFilm_GetDIB(player.film.get(), frame);
    if (bitmap == nullptr ||
        !player.picture.Draw(*bitmap, player.film->frameDisplayWidth, player.film->frameDisplayHeight))
        return nullptr;
    return player.picture.Rgba().data();
}

void vornweb_seek(int32_t frame) {
    VornSound_StopPlaying();
    State().clock.Seek(frame);
}

void vornweb_set_playing(int32_t playing) {
    Player &player = State();
    if (!playing) VornSound_StopPlaying();
    player.clock.SetPlaying(playing != 0);
}

void vornweb_set_loop(int32_t loop) {
    State().clock.SetLoop(loop != 0);
}
int32_t vornweb_playing(void) {
    return State().clock.playing() ? 1 : 0;
}
int32_t vornweb_loop(void) {
    return State().clock.loop() ? 1 : 0;
}
int32_t vornweb_current_frame(void) {
    return State().clock.frame();
}

const int16_t *vornweb_render(uint32_t count) {
    Player &player = State();
    player.starts.clear();
    // Zeros are silence, which is what stays in the buffer when the capture is not running.
    player.samples.assign(static_cast<size_t>(count) * 2, 0);
    uint32_t done = 0;
    // A frame step takes no samples, so done stays put and the sounds are started before the
    // samples at that offset are rendered. At 8000 Hz and 125 ms a frame has 1000 samples: the
    // second span of 700 renders 300, begins frame 1 at offset 300, then renders 400.
    while (done < count) {
        const vornweb::ClockStep step = player.clock.Next(count - done);
        if (step.entersFrame) {
            VornFilm_DisplayingFrame(player.film.get(), step.frame);
            player.starts.push_back({done, step.frame});
            continue;
        }
        if (player.audioStarted)
            VornWaveCapture_Render(player.samples.data() + static_cast<size_t>(done) * 2, step.samples);
        VornSound_CheckPlaying();
        done += step.samples;
    }
    return player.samples.data();
}

int32_t vornweb_frame_starts(void) {
    return static_cast<int32_t>(State().starts.size());
}

// An index out of range gives 0, which is also a real offset, so callers count with
// vornweb_frame_starts(); vornweb_frame_start_frame gives -1 instead.
uint32_t vornweb_frame_start_offset(int32_t index) {
    const auto &starts = State().starts;
    return index >= 0 && static_cast<size_t>(index) < starts.size()
               ? starts[static_cast<size_t>(index)].offset
               : 0;
}

int32_t vornweb_frame_start_frame(int32_t index) {
    const auto &starts = State().starts;
    return index >= 0 && static_cast<size_t>(index) < starts.size() ? starts[static_cast<size_t>(index)].frame
                                                                    : -1;
}

} // extern "C"
