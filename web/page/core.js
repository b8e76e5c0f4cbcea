// The WebAssembly player core (web/core/player.h) behind a small class.
import createVornfilmCore from './vornfilm-core.js';

export class PlayerCore {
  static async create() {
    return new PlayerCore(await createVornfilmCore());
  }

  constructor(module) {
    this.m = module;
  }

  // A view of the module's memory; made afresh, since memory may grow.
  bytes(pointer, length) {
    return new Uint8Array(this.m.HEAPU8.buffer, pointer, length);
  }

  startAudio(sampleRate) {
    return this.m._vornweb_start_audio(sampleRate) === 1;
  }

  // Loads a film file (Uint8Array); returns true when it plays.
  load(file) {
    const pointer = this.m._vornweb_file_buffer(file.length);
    this.bytes(pointer, file.length).set(file);
    return this.m._vornweb_load() === 1;
  }

  info() {
    return JSON.parse(this.m.UTF8ToString(this.m._vornweb_info()));
  }

  get frameCount() { return this.m._vornweb_frame_count(); }
  get displayWidth() { return this.m._vornweb_display_width(); }
  get displayHeight() { return this.m._vornweb_display_height(); }
  get periodMs() { return this.m._vornweb_period(); }
  get playing() { return this.m._vornweb_playing() === 1; }
  get looping() { return this.m._vornweb_loop() === 1; }
  get frame() { return this.m._vornweb_current_frame(); }

  // RGBA of a frame at display size (a copy), or null.
  frameRgba(frame) {
    const pointer = this.m._vornweb_frame_rgba(frame);
    if (pointer === 0) return null;
    return new Uint8ClampedArray(this.bytes(pointer, this.displayWidth * this.displayHeight * 4));
  }

  seek(frame) { this.m._vornweb_seek(frame); }
  setPlaying(playing) { this.m._vornweb_set_playing(playing ? 1 : 0); }
  setLoop(loop) { this.m._vornweb_set_loop(loop ? 1 : 0); }

  // Renders `count` stereo sample frames into two Float32Arrays (or just
  // advances the clock when they are null); returns the frames begun in the
  // span as [{offset, frame}].
  render(count, left, right) {
    const pointer = this.m._vornweb_render(count);
    if (left) {
      const samples = new Int16Array(this.m.HEAPU8.buffer, pointer, count * 2);
      for (let i = 0; i < count; i++) {
        left[i] = samples[2 * i] / 32768;
        right[i] = samples[2 * i + 1] / 32768;
      }
    }
    const starts = [];
    const n = this.m._vornweb_frame_starts();
    for (let i = 0; i < n; i++) {
      starts.push({ offset: this.m._vornweb_frame_start_offset(i), frame: this.m._vornweb_frame_start_frame(i) });
    }
    return starts;
  }
}
