// The WebAssembly player core (web/core/player.h) behind a small class. Each
// film element has a core of its own; the compiled module is shared.
import createVornfilmCore from './vorn-film-core.js';

let compiled = null; // Promise<WebAssembly.Module>

function compiledCore() {
  if (!compiled) {
    const url = new URL('vorn-film.wasm', import.meta.url);
    compiled = WebAssembly.compileStreaming(fetch(url)).catch(async () => {
      // A server that does not say application/wasm: compile from the bytes.
      const response = await fetch(url);
      if (!response.ok) throw new Error(`vorn-film.wasm: HTTP ${response.status}`);
      return WebAssembly.compile(await response.arrayBuffer());
    });
    compiled.catch(() => { compiled = null; }); // a later element tries again
  }
  return compiled;
}

export class PlayerCore {
  static async create() {
    const wasm = await compiledCore();
    const module = await createVornfilmCore({
      instantiateWasm(imports, receive) {
        WebAssembly.instantiate(wasm, imports).then((instance) => receive(instance, wasm));
        return {};
      },
    });
    return new PlayerCore(module);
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

  // Renders `count` stereo sample frames. Returns the interleaved 16-bit
  // samples (a view of the module's memory, valid until the next call) and
  // the frames begun in the span as [{offset, frame}].
  render(count) {
    const pointer = this.m._vornweb_render(count);
    const samples = new Int16Array(this.m.HEAPU8.buffer, pointer, count * 2);
    const starts = [];
    const n = this.m._vornweb_frame_starts();
    for (let i = 0; i < n; i++) {
      starts.push({ offset: this.m._vornweb_frame_start_offset(i), frame: this.m._vornweb_frame_start_frame(i) });
    }
    return { samples, starts };
  }
}
