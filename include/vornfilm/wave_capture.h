/*
 * Capture: render what the wave-output device plays into memory.
 *
 * An extension of vornfilm's own platform layer, for systems without
 * Windows. Between VornWaveCapture_Begin and VornWaveCapture_End the
 * wave-output device keeps no time of its own: it plays only as far as the
 * host renders it, so a host can export a film's soundtrack faster than real
 * time and a test can check exactly what a listener would have heard.
 *
 * Typical use, a frame at a time:
 *     VornWaveCapture_Begin(44100, 2);
 *     for each frame: VornFilm_DisplayingFrame(film, f);
 *                     VornWaveCapture_Render(buffer, 44100 * period / 1000);
 *                     VornSound_CheckPlaying();
 *     VornWaveCapture_End();
 */
#ifndef VORNFILM_WAVE_CAPTURE_H
#define VORNFILM_WAVE_CAPTURE_H

#include <vornfilm/platform.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Switches the device to capture at sampleRate Hz with 1 or 2 channels
 * (interleaved, left first). Devices that are open keep playing, from where
 * they were, into the capture. Returns MMSYSERR_NOERROR, or
 * MMSYSERR_INVALPARAM for a rate of 0 or a channel count other than 1 or 2. */
VORNFILM_PLATFORM_API MMRESULT VornWaveCapture_Begin(DWORD sampleRate, UINT channels);

/* Advances the device clock by frameCount frames at the capture rate and
 * writes what the device played in that time, after volume and pan, as
 * signed 16-bit samples (silence where nothing played). Buffers that finish
 * within the span are marked WHDR_DONE. Returns the frames written:
 * frameCount, or 0 when no capture is running. */
VORNFILM_PLATFORM_API DWORD VornWaveCapture_Render(int16_t *samples, DWORD frameCount);

/* Ends the capture; the device goes back to keeping real time. */
VORNFILM_PLATFORM_API void VornWaveCapture_End(void);

#ifdef __cplusplus
}
#endif

#endif /* VORNFILM_WAVE_CAPTURE_H */
