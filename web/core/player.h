/*
 * The web player's core: one film at a time, driven by the page.
 *
 * The page hands over a film file, asks for pictures of frames, and renders
 * audio in spans; the core plays the film along the audio samples through the
 * library (VornFilm_DisplayingFrame at the sample where each frame begins) and
 * the platform's wave capture, and tells the page where in each span a frame
 * began, so the page shows it when that sample is heard.
 */
#ifndef VORNWEB_PLAYER_H
#define VORNWEB_PLAYER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Starts the wave capture at the page's audio rate (1000 Hz or more), two channels. */
int32_t vornweb_start_audio(uint32_t sampleRate);

/* Room for a film file of `size` bytes; the page copies the file there and
 * calls vornweb_load. */
uint8_t *vornweb_file_buffer(uint32_t size);

/* Loads the file in the buffer, replacing the film before. 1 when the film
 * plays, 0 when it was refused (vornweb_info then says why). */
int32_t vornweb_load(void);

/* The film's figures as a JSON document (valid until the next load). */
const char *vornweb_info(void);

int32_t vornweb_frame_count(void);
int32_t vornweb_display_width(void);
int32_t vornweb_display_height(void);
/* The frame period used for pacing, in milliseconds. */
int32_t vornweb_period(void);

/* RGBA bytes of a frame at display size, top row first; null for a frame
 * outside the film or a picture that cannot be made. Valid until the next call. */
const uint8_t *vornweb_frame_rgba(int32_t frame);

/* Transport. Seeking stops the sound; the frame's sounds start when it plays. */
void vornweb_seek(int32_t frame);
void vornweb_set_playing(int32_t playing);
void vornweb_set_loop(int32_t loop);
int32_t vornweb_playing(void);
int32_t vornweb_loop(void);
int32_t vornweb_current_frame(void);

/* Renders `count` sample frames (interleaved stereo 16-bit) while playing on
 * the clock; returns the samples. The frames begun within the span are then
 * vornweb_frame_starts() of them: their sample offsets and numbers. */
const int16_t *vornweb_render(uint32_t count);
int32_t vornweb_frame_starts(void);
uint32_t vornweb_frame_start_offset(int32_t index);
int32_t vornweb_frame_start_frame(int32_t index);

#ifdef __cplusplus
}
#endif

#endif /* VORNWEB_PLAYER_H */
