// Sound for film elements: one AudioContext for the page, and for each film an
// AudioWorkletNode that plays the samples the film's core renders on the main
// thread. Where the page is cross-origin isolated the samples go through a
// ring buffer in a SharedArrayBuffer; elsewhere they are posted in blocks.
// The worklet reports which stream sample it is playing at which context
// frame, so the film can show each frame when its first sample is heard.

const PROCESSOR = 'vorn-film-output';
const RING_SECONDS = 4;
// Ring header, Int32 slots: samples written and read (stream positions mod
// 2^32), a flush request (count, position), and what the worklet played last:
// the stream position at the context frame, under a sequence number.
const WRITE = 0, READ = 1, FLUSH_COUNT = 2, FLUSH_TO = 3, SEQUENCE = 4, PLAYED_FRAME = 5, PLAYED_AT = 6;
const HEADER_SLOTS = 8;

// Runs in the AudioWorkletGlobalScope, from its source text.
function workletScope(name, slots) {
  const [WRITE, READ, FLUSH_COUNT, FLUSH_TO, SEQUENCE, PLAYED_FRAME, PLAYED_AT, HEADER_SLOTS] = slots;
  const REPORT_EVERY = 8; // render quanta between reports, when posting

  class FilmOutput extends AudioWorkletProcessor {
    constructor(options) {
      super();
      const shared = options.processorOptions.shared;
      this.read = 0;
      if (shared) {
        this.header = new Int32Array(shared, 0, HEADER_SLOTS);
        this.ring = new Float32Array(shared, HEADER_SLOTS * 4);
        this.capacity = this.ring.length / 2;
        this.flushes = 0;
      } else {
        this.blocks = []; // [{position, samples (interleaved), used}]
        this.quanta = 0;
      }
      this.stopped = false;
      this.port.onmessage = (event) => this.receive(event.data);
    }

    receive(message) {
      if (message.stop) {
        this.stopped = true;
      } else if (message.samples) {
        this.blocks.push({ position: message.position, samples: message.samples, used: 0 });
      } else if (message.flushTo !== undefined) {
        this.blocks = [];
        this.read = message.flushTo;
      }
    }

    process(inputs, outputs) {
      if (this.stopped) return false; // the node may go
      const left = outputs[0][0], right = outputs[0][1] || outputs[0][0];
      if (this.header) this.takeFlush();
      const start = this.read;
      const got = this.header ? this.fromRing(left, right) : this.fromBlocks(left, right);
      left.fill(0, got);
      right.fill(0, got);
      if (this.header) {
        const header = this.header;
        Atomics.add(header, SEQUENCE, 1);
        Atomics.store(header, PLAYED_FRAME, currentFrame | 0);
        Atomics.store(header, PLAYED_AT, start | 0);
        Atomics.add(header, SEQUENCE, 1);
      } else if (++this.quanta % REPORT_EVERY === 0) {
        this.port.postMessage({ frame: currentFrame, position: start });
      }
      return true;
    }

    takeFlush() {
      const flushes = Atomics.load(this.header, FLUSH_COUNT);
      if (flushes !== this.flushes) {
        this.flushes = flushes;
        this.read = Atomics.load(this.header, FLUSH_TO);
      }
    }

    fromRing(left, right) {
      const header = this.header;
      const available = (Atomics.load(header, WRITE) - this.read) >>> 0;
      const count = Math.min(available, left.length);
      for (let i = 0; i < count; i++) {
        const at = 2 * (((this.read + i) >>> 0) % this.capacity);
        left[i] = this.ring[at];
        right[i] = this.ring[at + 1];
      }
      this.read = (this.read + count) | 0;
      Atomics.store(header, READ, this.read);
      return count;
    }

    fromBlocks(left, right) {
      let done = 0;
      while (done < left.length && this.blocks.length) {
        const block = this.blocks[0];
        const length = block.samples.length / 2;
        const count = Math.min(length - block.used, left.length - done);
        for (let i = 0; i < count; i++) {
          left[done + i] = block.samples[2 * (block.used + i)];
          right[done + i] = block.samples[2 * (block.used + i) + 1];
        }
        block.used += count;
        done += count;
        if (block.used === length) this.blocks.shift();
      }
      this.read += done;
      return done;
    }
  }
  registerProcessor(name, FilmOutput);
}

let shared = null; // {context, ready: Promise} for the page

// The page's AudioContext with the film processor added, or null where Web
// Audio is missing. A context made before the user has touched the page may
// stay suspended until they do; resumeSound() asks again.
export function pageAudio() {
  if (shared) return shared;
  const Context = window.AudioContext || window.webkitAudioContext;
  if (!Context || !window.AudioWorkletNode) return null;
  const context = new Context({ latencyHint: 'interactive' });
  const source = `(${workletScope.toString()})(${JSON.stringify(PROCESSOR)}, ` +
    `${JSON.stringify([WRITE, READ, FLUSH_COUNT, FLUSH_TO, SEQUENCE, PLAYED_FRAME, PLAYED_AT, HEADER_SLOTS])});`;
  const url = URL.createObjectURL(new Blob([source], { type: 'text/javascript' }));
  const ready = context.audioWorklet.addModule(url).finally(() => URL.revokeObjectURL(url));
  shared = { context, ready };
  // The first click or key anywhere on the page may start the sound.
  for (const type of ['pointerdown', 'keydown']) document.addEventListener(type, resumeSound, { capture: true });
  return shared;
}

export function resumeSound() {
  if (shared && shared.context.state === 'suspended') shared.context.resume().catch(() => {});
}

// Resamples a stream by a ratio (input samples per output sample) with linear
// interpolation, carrying its phase and the last two input samples from one
// span to the next (the output runs two input samples behind).
export class Resampler {
  constructor() {
    this.phase = 0;                // of the first output, in input samples past history[0]
    this.history = [0, 0, 0, 0];   // the last two stereo input samples, older first
  }

  // Input samples to render for `count` output samples at `ratio`.
  inputFor(count, ratio) {
    return Math.floor(this.phase + count * ratio);
  }

  // Writes `count` interleaved stereo samples to `out` (Float32Array) from
  // `input` (Int16Array, interleaved, inputFor() samples long), or none when
  // `out` is null. Returns, for each input index in `marks`, the first output
  // sample that plays it.
  run(input, count, ratio, out, marks) {
    const inputs = input.length / 2;
    const at = (i, c) => (i < 2 ? this.history[2 * i + c] : input[2 * (i - 2) + c] / 32768);
    if (out) {
      for (let o = 0; o < count; o++) {
        const t = this.phase + o * ratio;
        const i = Math.floor(t), f = t - i;
        for (let c = 0; c < 2; c++) out[2 * o + c] = f === 0 ? at(i, c) : at(i, c) * (1 - f) + at(i + 1, c) * f;
      }
    }
    const placed = marks.map((index) => Math.min(count, Math.max(0, Math.ceil((index + 2 - this.phase) / ratio))));
    this.history = [at(inputs, 0), at(inputs, 1), at(inputs + 1, 0), at(inputs + 1, 1)];
    this.phase += count * ratio - inputs;
    return placed;
  }
}

// One film's sound output: the worklet node, its gain, and the stream of
// samples written to it, numbered from 0.
export class FilmSound {
  static async create() {
    const audio = pageAudio();
    if (!audio) return null;
    await audio.ready;
    return new FilmSound(audio.context);
  }

  constructor(context) {
    this.context = context;
    this.rate = context.sampleRate;
    this.written = 0; // stream position of the next sample written
    this.isolated = typeof SharedArrayBuffer === 'function' && window.crossOriginIsolated === true;
    let processorOptions = { shared: null };
    if (this.isolated) {
      // A power of two, so the worklet's 32-bit positions index it the same way.
      this.capacity = 2 ** Math.ceil(Math.log2(this.rate * RING_SECONDS));
      this.buffer = new SharedArrayBuffer(HEADER_SLOTS * 4 + this.capacity * 2 * 4);
      this.header = new Int32Array(this.buffer, 0, HEADER_SLOTS);
      this.ring = new Float32Array(this.buffer, HEADER_SLOTS * 4);
      processorOptions = { shared: this.buffer };
    } else {
      this.report = { frame: 0, position: 0 };
    }
    this.node = new AudioWorkletNode(context, PROCESSOR, {
      numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [2], processorOptions,
    });
    if (!this.isolated) {
      this.node.port.onmessage = (event) => {
        this.report = { frame: event.data.frame, position: event.data.position };
      };
    }
    this.gain = new GainNode(context);
    this.node.connect(this.gain).connect(context.destination);
    this.lastPlayed = { frame: -1, changed: -Infinity };
  }

  get transport() { return this.isolated ? 'shared' : 'posted'; }

  set volume(value) { this.gain.gain.value = value; }

  // The stream position the worklet played at a context frame (the most
  // recent it said).
  played() {
    if (!this.isolated) return this.report;
    for (;;) {
      const before = Atomics.load(this.header, SEQUENCE);
      const frame = Atomics.load(this.header, PLAYED_FRAME);
      const at = Atomics.load(this.header, PLAYED_AT);
      if (before % 2 === 0 && Atomics.load(this.header, SEQUENCE) === before) {
        // Both in full from their low 32 bits: the position is never 2^32
        // behind what was written, the frame never 2^31 from the context's.
        const position = this.written - ((this.written - at) >>> 0);
        const now = Math.round(this.context.currentTime * this.rate);
        return { frame: now - ((now - frame) | 0), position };
      }
    }
  }

  // True while the worklet runs, so its clock can pace the film.
  get running() {
    if (this.context.state !== 'running') return false;
    const { frame } = this.played();
    const now = performance.now();
    if (frame !== this.lastPlayed.frame) this.lastPlayed = { frame, changed: now };
    return now - this.lastPlayed.changed < 300;
  }

  // The stream position being heard now.
  heard() {
    const stamp = this.context.getOutputTimestamp ? this.context.getOutputTimestamp() : null;
    const time = stamp && stamp.contextTime > 0 ? stamp.contextTime : this.context.currentTime;
    const { frame, position } = this.played();
    return Math.min(this.written, position + (time * this.rate - frame));
  }

  // Samples written and not yet played.
  get buffered() {
    const { frame, position } = this.played();
    const playing = position + Math.max(0, this.context.currentTime * this.rate - frame);
    return Math.max(0, this.written - playing);
  }

  // Appends interleaved stereo samples (Float32Array).
  write(samples) {
    const count = samples.length / 2;
    if (this.isolated) {
      let at = this.written % this.capacity;
      for (let i = 0; i < count; i++) {
        this.ring[2 * at] = samples[2 * i];
        this.ring[2 * at + 1] = samples[2 * i + 1];
        if (++at === this.capacity) at = 0;
      }
      this.written += count;
      Atomics.store(this.header, WRITE, this.written | 0);
    } else {
      this.node.port.postMessage({ position: this.written, samples }, [samples.buffer]);
      this.written += count;
    }
  }

  // Drops what was written and not yet played.
  flush() {
    if (this.isolated) {
      Atomics.store(this.header, FLUSH_TO, this.written | 0);
      Atomics.add(this.header, FLUSH_COUNT, 1);
    } else {
      this.node.port.postMessage({ flushTo: this.written });
      this.report = { frame: Math.round(this.context.currentTime * this.rate), position: this.written };
    }
  }

  close() {
    this.node.port.postMessage({ stop: true });
    this.node.port.onmessage = null;
    this.node.disconnect();
    this.gain.disconnect();
  }
}
