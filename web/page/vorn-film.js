// <vorn-film src="x.film" controls autoplay loop muted>: a film on a page.
//
// The element shows the film's frames fitted to its box (small films at the
// largest whole multiple that fits, large ones scaled down smoothly; "1:1"
// shows one film pixel per screen pixel), plays its soundtrack through an
// AudioWorklet, and paces the pictures by the audio clock: each frame is shown
// when its first sample is heard. With no sound running (a page the user has
// not touched yet) the same clock runs on the wall clock.
//
// API: play(), pause(), seek(frame), open(bytes, name); properties src,
// autoplay, controls, loop (the attributes), frame, frameCount, playing,
// volume, muted, speed, fit ("fit" or "1:1"),
// info, pacing ("audio" or "wall"), ready; toBlob() gives the frame on show as
// a PNG at display size. Events: "load" (detail: info), "error" (detail:
// {message, info}), "frame" (detail: {frame}), "play", "pause", "ended",
// "volumechange", "ratechange".
import { PlayerCore } from './core.js';
import { FilmSound, Resampler, resumeSound } from './audio.js';

const SPAN = 512;             // output samples rendered at a time
const LEAD_SECONDS = 0.25;    // sound rendered ahead of what is heard (a busy main thread's margin)
const HIDDEN_LEAD_SECONDS = 2; // in a hidden page, where timers run once a second
const SPEEDS = [0.25, 0.5, 0.75, 1, 1.25, 1.5, 2, 3, 4];
const AUDIBLE_SPEEDS = [0.5, 2]; // outside these the sound is muted

const icon = (body, stroked = false) => `<svg viewBox="0 0 16 16" width="16" height="16" aria-hidden="true" ` +
  `${stroked ? 'fill="none" stroke="currentColor" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round"' : 'fill="currentColor"'}>` +
  `${body}</svg>`;
const ICONS = {
  play: icon('<path d="M4 2.5v11l9.5-5.5z"/>'),
  pause: icon('<path d="M4 2.5h3v11H4zM9 2.5h3v11H9z"/>'),
  first: icon('<path d="M3 2.5h2v11H3zM13.5 2.5v11L6 8z"/>'),
  back: icon('<path d="M10.5 2.5v11L3 8zM11.5 2.5h2v11h-2z"/>'),
  forward: icon('<path d="M2.5 2.5h2v11h-2zM5.5 2.5v11L13 8z"/>'),
  loop: icon('<path d="M2.5 8a5 5 0 0 1 9-3l1 1.2M12.5 2.5v3.7H8.8M13.5 8a5 5 0 0 1-9 3l-1-1.2M3.5 13.5V9.8h3.7"/>', true),
  sound: icon('<path d="M2 6h2.5L8 3v10L4.5 10H2z" fill="currentColor"/><path d="M10.5 5.5a3.5 3.5 0 0 1 0 5M12.5 3.5a6.5 6.5 0 0 1 0 9"/>', true),
  muted: icon('<path d="M2 6h2.5L8 3v10L4.5 10H2z" fill="currentColor"/><path d="M10.5 6l4 4M14.5 6l-4 4"/>', true),
  fullscreen: icon('<path d="M2.5 6V2.5H6M10 2.5h3.5V6M13.5 10v3.5H10M6 13.5H2.5V10"/>', true),
};

const TEMPLATE = `
<style>
  :host { display: inline-flex; flex-direction: column; width: 480px; max-width: 100%; background: #000;
    color: #e6e6e6; font: 14px/1.4 system-ui, sans-serif; position: relative; container: film / inline-size; }
  :host([hidden]) { display: none; }
  :host(:fullscreen) { width: 100vw; height: 100vh; max-width: none; }
  :host(:focus-visible) { outline: 2px solid #7aa2f7; outline-offset: -2px; }
  .screen { position: relative; flex: 1 1 auto; min-height: 60px; aspect-ratio: var(--aspect, 4 / 3);
    overflow: hidden; background: #000; }
  .screen.actual { overflow: auto; display: grid; place-items: safe center; }
  .screen[hidden] { display: none; }
  canvas { position: absolute; inset: 0; margin: auto; image-rendering: pixelated; }
  canvas.smooth { image-rendering: auto; }
  #sound-hint { position: absolute; right: 0.6em; top: 0.6em; background: rgba(20, 22, 28, 0.85); }
  #sound-hint[hidden] { display: none; }
  .actual canvas { position: static; }
  #message { margin: 0; padding: 1.5em 2em; background: #1f2127; border-top: 3px solid #c0505c; flex: 1 1 auto;
    display: flex; flex-direction: column; align-items: center; justify-content: center; gap: 0.8em;
    text-align: center; min-height: 4em; }
  #message code { font: 0.95em ui-monospace, monospace; background: #2c2f38; border: 1px solid #444855;
    border-radius: 4px; padding: 0.35em 0.7em; user-select: all; word-break: break-all; }
  #message[hidden], #controls[hidden] { display: none; }
  #controls { display: flex; align-items: center; gap: 0.3em; padding: 0.3em 0.4em 0.4em; background: #1f2127;
    flex-wrap: wrap; }
  .gap { flex: 1 1 0; }
  button, select { background: #2c2f38; color: inherit; border: 1px solid #444855; border-radius: 4px;
    padding: 0.25em 0.45em; font: inherit; cursor: pointer; display: inline-flex; align-items: center; gap: 0.35em;
    min-height: 2em; }
  svg { flex: none; }
  @container film (max-width: 860px) { .label { display: none; } }
  @container film (max-width: 540px) { #volume { display: none; } }
  @container film (max-width: 470px) { #time { display: none; } }
  #speed { width: 4.6em; padding-right: 0.2em; }
  button:hover, select:hover { border-color: #7aa2f7; }
  button:focus-visible, select:focus-visible, input:focus-visible { outline: 2px solid #7aa2f7; outline-offset: 1px; }
  button[aria-pressed="true"] { background: #34456b; border-color: #7aa2f7; }
  button:disabled, select:disabled, input:disabled { opacity: 0.45; cursor: default; }
  #play .label { min-width: 2.8em; }
  #seek { flex: 1 1 100%; margin: 0; }
  #volume { width: 80px; }
  output { font-variant-numeric: tabular-nums; white-space: nowrap; }
  #time { color: #9a9ca3; }
</style>
<div class="screen" part="screen"><canvas id="screen" width="1" height="1" role="img" aria-label="Film"></canvas>
  <button id="sound-hint" hidden>${ICONS.muted}Click for sound</button></div>
<p id="message" role="alert" part="message" hidden></p>
<div id="controls" part="controls" role="toolbar" aria-label="Film controls" hidden>
  <input id="seek" type="range" min="0" max="0" value="0" step="1" aria-label="Frame">
  <button id="play" title="Play or pause (space)" aria-label="Play">${ICONS.play}<span class="label">Play</span></button>
  <button id="start" title="First frame (Home)" aria-label="First frame">${ICONS.first}</button>
  <button id="back" title="Previous frame (←)" aria-label="Previous frame">${ICONS.back}</button>
  <button id="forward" title="Next frame (→)" aria-label="Next frame">${ICONS.forward}</button>
  <output id="position" aria-label="Frame number">–</output>
  <output id="time" aria-label="Time">–</output>
  <span class="gap"></span>
  <button id="loop" title="Loop (L)" aria-pressed="false">${ICONS.loop}<span class="label">Loop off</span></button>
  <button id="mute" title="Mute (M)" aria-label="Mute" aria-pressed="false">${ICONS.sound}</button>
  <input id="volume" type="range" min="0" max="1" step="0.05" value="1" aria-label="Volume" title="Volume (↑ ↓)">
  <select id="speed" aria-label="Speed" title="Speed (&lt; &gt;)">
    ${SPEEDS.map((s) => `<option value="${s}"${s === 1 ? ' selected' : ''}>${s}×</option>`).join('')}
  </select>
  <button id="fit" title="Fit the film to the space, or show its pixels 1:1" aria-pressed="true">Fit</button>
  <button id="fullscreen" title="Full screen (F)" aria-pressed="false">${ICONS.fullscreen}<span class="label">Full screen</span></button>
</div>`;

// A word for a POSIX shell: file names come from the user's files, and a
// command shown to copy must not run anything a name smuggles in.
const shellWord = (word) => {
  const safe = word.startsWith('-') ? `./${word}` : word; // not an option
  return /^[\w@%+=:,./-]+$/.test(safe) ? safe : `'${safe.replace(/'/g, "'\\''")}'`;
};

// What a refused file is, in words for the person who opened it, and for
// another kind of file the command that makes a film of it.
function refusal(info) {
  if (!info.kind) return { text: `This film cannot be played: ${info.reason}` };
  const base = (info.name || 'file').replace(/\.[^.]*$/, '') || 'film';
  const name = shellWord(info.name || 'file');
  const film = shellWord(`${base}.film` === info.name ? `${base}-made.film` : `${base}.film`);
  const text = `This is ${info.kind}, not a film.`;
  switch (info.makeFrom) {
    case 'gif': return { text: `${text} Make a film of it with:`, command: `vornfilm make -o ${film} --gif ${name}` };
    case 'png': return { text: `${text} Make a film of it (one PNG picture a frame) with:`, command: `vornfilm make -o ${film} ${name}` };
    case 'wav': return {
      text: `${text} A film can play it as a sound:`, command: `vornfilm make -o film.film FRAMES… --sound ${shellWord(`${base.replace(/[^\w-]/g, '_')}=pcm:${info.name}`)}`,
    };
    default: return {
      text: `${text} vornfilm make makes films of PNG pictures (one a frame) or an animated GIF: save its frames as PNG pictures, then:`,
      command: 'vornfilm make -o film.film frame*.png',
    };
  }
}

function clock(ms) {
  const tenths = Math.floor(ms / 100);
  const minutes = Math.floor(tenths / 600), seconds = Math.floor(tenths / 10) % 60;
  return `${minutes}:${String(seconds).padStart(2, '0')}.${tenths % 10}`;
}

export class VornFilmElement extends HTMLElement {
  static observedAttributes = ['src', 'loop', 'controls', 'muted'];

  constructor() {
    super();
    const root = this.attachShadow({ mode: 'open' });
    root.innerHTML = TEMPLATE;
    const $ = (id) => root.getElementById(id);
    this.ui = {
      box: root.querySelector('.screen'), canvas: $('screen'), message: $('message'), controls: $('controls'),
      start: $('start'), back: $('back'), play: $('play'), forward: $('forward'), seek: $('seek'),
      position: $('position'), time: $('time'), loop: $('loop'), mute: $('mute'), volume: $('volume'),
      speed: $('speed'), fit: $('fit'), fullscreen: $('fullscreen'), soundHint: $('sound-hint'),
    };
    this.core = null;
    this.sound = null;
    this.resampler = new Resampler();
    this.picture = document.createElement('canvas'); // the frame on show at display size
    this.queue = [];       // [{position, frame}]: frames begun in rendered sound, shown when heard
    this.shown = -1;
    this.framesShown = 0;
    this.filmInfo = null;
    this.speedValue = 1;
    this.volumeValue = 1;
    this.mutedValue = this.hasAttribute('muted');
    this.fitValue = 'fit';
    this.pacingValue = 'wall';
    this.wasPlaying = false;
    this.loads = 0;        // loads begun, so a late fetch does not replace a newer film
    this.lastTick = 0;
    this.wire();
    this.setControlsEnabled(false);
    this.ready = new Promise((done) => { this.becomeReady = done; });
  }

  // ---- Lifecycle ----

  connectedCallback() {
    if (!this.hasAttribute('tabindex')) this.tabIndex = 0; // reachable by keyboard
    if (!this.starting) this.starting = this.start();
    else if (this.core) this.reconnect();
  }

  // An element taken off the page stops, and lets its sound output go.
  disconnectedCallback() {
    cancelAnimationFrame(this.frameRequest);
    clearInterval(this.pumpTimer);
    this.frameRequest = this.pumpTimer = null;
    if (this.core && this.core.playing) this.pause();
    if (this.sound) this.sound.close();
    this.sound = null;
  }

  async reconnect() {
    await this.startSound();
    if (this.isConnected) this.resumeLoop();
  }

  async startSound() {
    try {
      this.sound = await FilmSound.create();
    } catch {
      this.sound = null; // no sound: the wall clock paces the film
    }
    if (this.sound && !this.isConnected) { // taken off the page meanwhile
      this.sound.close();
      this.sound = null;
    }
    this.core.startAudio(this.sound ? this.sound.rate : 44100);
    this.applyVolume();
  }

  attributeChangedCallback(name, before, after) {
    if (name === 'controls') this.ui.controls.hidden = after === null;
    if (name === 'loop') {
      if (this.core) this.core.setLoop(after !== null);
      this.updateTransport();
    }
    if (name === 'muted') this.muted = after !== null;
    if (name === 'src' && after !== null && after !== before && this.core) this.load(after);
  }

  async start() {
    try {
      this.core = await PlayerCore.create();
    } catch (error) {
      this.fail(`The player did not start: ${error.message}`, null);
      this.becomeReady();
      return;
    }
    await this.startSound();
    this.core.setLoop(this.hasAttribute('loop'));
    new ResizeObserver(() => this.layout()).observe(this.ui.box);
    document.addEventListener('fullscreenchange', () => this.updateTransport());
    if (this.isConnected) this.resumeLoop();
    const src = this.getAttribute('src');
    if (src) await this.load(src);
    this.becomeReady();
  }

  resumeLoop() {
    if (!this.core || this.frameRequest) return;
    this.lastTick = performance.now();
    this.frameRequest = requestAnimationFrame((now) => this.tick(now));
    // Sound keeps coming when frames are not drawn (a page in the background).
    this.pumpTimer = setInterval(() => this.pump(), 40);
  }

  // ---- Films ----

  async load(src) {
    const load = ++this.loads;
    const name = decodeURIComponent(new URL(src, document.baseURI).pathname.split('/').pop() || src);
    try {
      const response = await fetch(src);
      if (!response.ok) throw new Error(`HTTP ${response.status}`);
      const bytes = new Uint8Array(await response.arrayBuffer());
      if (load === this.loads) this.open(bytes, name);
    } catch (error) {
      if (load === this.loads) this.fail(`${name} did not load (${error.message}).`, null);
    }
  }

  // Opens a film file (Uint8Array); true when it plays.
  open(bytes, name = 'film') {
    this.loads++;
    if (!this.core) throw new Error('the player has not started (await element.ready)');
    this.stopSound();
    this.shown = -1;
    this.framesShown = 0;
    this.wasPlaying = false;
    const plays = this.core.load(bytes);
    this.filmInfo = this.core.info();
    this.filmInfo.name = name;
    if (!plays) {
      const { text, command } = refusal(this.filmInfo);
      this.fail(text, this.filmInfo, command);
      return false;
    }
    this.ui.message.hidden = true;
    this.ui.box.hidden = false;
    this.setControlsEnabled(true);
    const core = this.core;
    this.picture.width = core.displayWidth;
    this.picture.height = core.displayHeight;
    this.style.setProperty('--aspect', `${core.displayWidth} / ${core.displayHeight}`);
    this.ui.seek.max = String(core.frameCount - 1);
    this.ui.canvas.width = 1; // laid out afresh for the new size
    this.layout();
    this.showFrame(0);
    this.dispatchEvent(new CustomEvent('load', { detail: this.filmInfo }));
    if (this.hasAttribute('autoplay')) this.play();
    else this.updateTransport();
    return true;
  }

  // Shows why there is no film (with a command to copy, if any) and says so
  // in an error event.
  fail(text, info, command = '') {
    // A film that did not load replaces the one before, which is let go.
    if (!info && this.loaded) {
      this.stopSound();
      this.core.load(new Uint8Array(0));
    }
    this.filmInfo = info;
    this.ui.message.replaceChildren(text);
    if (command) {
      const code = document.createElement('code');
      code.textContent = command;
      this.ui.message.append(' ', code);
    }
    const message = command ? `${text} ${command}` : text;
    this.ui.message.hidden = false;
    this.ui.box.hidden = true;
    this.ui.seek.max = '0';
    this.ui.position.textContent = '–';
    this.ui.time.textContent = '–';
    this.setControlsEnabled(false);
    this.updateTransport();
    this.dispatchEvent(new CustomEvent('error', { detail: { message, info } }));
  }

  get loaded() { return Boolean(this.core && this.core.frameCount > 0); }

  // ---- Transport ----

  play() {
    if (!this.loaded) return;
    resumeSound();
    this.core.setPlaying(true);
    this.updateTransport();
  }

  pause() {
    if (!this.loaded) return;
    const shown = this.shown;
    this.stopSound();
    this.core.seek(shown); // what was rendered ahead is dropped
    this.pausing = true;
    this.updateTransport();
    this.pausing = false;
  }

  togglePlay() {
    if (this.playing) this.pause();
    else this.play();
  }

  // Shows a frame without sound; playing on starts there, with its sounds.
  seek(frame) {
    if (!this.loaded) return;
    const target = Math.max(0, Math.min(this.core.frameCount - 1, Math.trunc(Number(frame) || 0)));
    const playing = this.core.playing;
    this.stopSound();
    this.core.seek(target);
    this.showFrame(target);
    if (playing) this.core.setPlaying(true);
    this.updateTransport();
  }

  step(by) {
    if (!this.loaded) return;
    if (this.playing) this.pause();
    this.seek(this.shown + by);
  }

  stopSound() {
    if (this.core) this.core.setPlaying(false);
    this.queue = [];
    this.resampler = new Resampler();
    if (this.sound) this.sound.flush();
  }

  get frame() { return this.shown; }
  set frame(value) { this.seek(value); }
  get frameCount() { return this.core ? this.core.frameCount : 0; }
  get periodMs() { return this.core ? this.core.periodMs : 0; }
  // Playing until the last frame rendered has been shown.
  get playing() { return Boolean(this.core && (this.core.playing || this.queue.length > 0)); }
  get paused() { return !this.playing; }
  get info() { return this.filmInfo; }
  get pacing() { return this.pacingValue; }

  get loop() { return this.hasAttribute('loop'); }
  set loop(on) { this.toggleAttribute('loop', Boolean(on)); }
  // Reflected as attributes, like a video element's.
  get src() { return this.getAttribute('src') ?? ''; }
  set src(value) { this.setAttribute('src', value); }
  get autoplay() { return this.hasAttribute('autoplay'); }
  set autoplay(on) { this.toggleAttribute('autoplay', Boolean(on)); }
  get controls() { return this.hasAttribute('controls'); }
  set controls(on) { this.toggleAttribute('controls', Boolean(on)); }

  get volume() { return this.volumeValue; }
  set volume(value) {
    const volume = Math.max(0, Math.min(1, Number(value)));
    if (Number.isNaN(volume)) return;
    this.volumeValue = volume;
    this.applyVolume();
  }

  get muted() { return this.mutedValue; }
  set muted(on) {
    this.mutedValue = Boolean(on);
    this.applyVolume();
  }

  // Playback speed, 0.25 to 4. The sound is resampled (its pitch follows) from
  // 0.5 to 2 and muted outside that.
  get speed() { return this.speedValue; }
  set speed(value) {
    const speed = Math.max(SPEEDS[0], Math.min(SPEEDS[SPEEDS.length - 1], Number(value)));
    if (Number.isNaN(speed) || speed === this.speedValue) return;
    this.speedValue = speed;
    if (!SPEEDS.includes(speed) && !this.ui.speed.querySelector(`option[value="${speed}"]`)) {
      this.ui.speed.add(new Option(`${speed}×`, String(speed))); // a speed set from script
    }
    this.ui.speed.value = String(speed);
    this.dispatchEvent(new Event('ratechange'));
  }

  get fit() { return this.fitValue; }
  set fit(mode) {
    this.fitValue = mode === '1:1' ? '1:1' : 'fit';
    this.ui.box.classList.toggle('actual', this.fitValue === '1:1');
    this.ui.fit.setAttribute('aria-pressed', String(this.fitValue === 'fit'));
    this.ui.fit.textContent = this.fitValue === 'fit' ? 'Fit' : '1:1';
    this.layout();
  }

  applyVolume() {
    const level = this.mutedValue ? 0 : this.volumeValue;
    if (this.sound) this.sound.volume = level;
    this.ui.volume.value = String(this.volumeValue);
    this.ui.mute.setAttribute('aria-pressed', String(this.mutedValue));
    this.ui.mute.innerHTML = this.mutedValue ? ICONS.muted : ICONS.sound;
    this.ui.mute.setAttribute('aria-label', this.mutedValue ? 'Unmute' : 'Mute');
    this.dispatchEvent(new Event('volumechange'));
  }

  toggleFullscreen() {
    if (document.fullscreenElement === this) document.exitFullscreen().catch(() => {});
    else if (this.requestFullscreen) this.requestFullscreen().catch(() => {});
  }

  // The frame on show as a PNG at display size.
  toBlob() {
    return new Promise((done) => this.picture.toBlob(done, 'image/png'));
  }

  // ---- Pictures ----

  // In device pixels: films smaller than the space at the largest whole
  // multiple that fits, larger ones scaled down to fit; 1:1 at their size.
  layout() {
    const core = this.core;
    if (!core || core.frameCount === 0) return;
    const ratio = window.devicePixelRatio || 1;
    const width = core.displayWidth, height = core.displayHeight;
    const room = this.ui.box.getBoundingClientRect();
    let canvasWidth = width, canvasHeight = height, scale = 1;
    if (this.fitValue === 'fit' && room.width > 0 && room.height > 0) {
      const fits = Math.min((room.width * ratio) / width, (room.height * ratio) / height);
      if (fits >= 1) {
        scale = Math.floor(fits);
        canvasWidth = width * scale;
        canvasHeight = height * scale;
      } else {
        scale = fits;
        canvasWidth = Math.max(1, Math.floor(width * fits));
        canvasHeight = Math.max(1, Math.floor(height * fits));
      }
    }
    const canvas = this.ui.canvas;
    if (canvas.width !== canvasWidth || canvas.height !== canvasHeight) {
      canvas.width = canvasWidth;
      canvas.height = canvasHeight;
      canvas.style.width = `${canvasWidth / ratio}px`;
      canvas.style.height = `${canvasHeight / ratio}px`;
    }
    canvas.dataset.scale = String(scale);
    canvas.classList.toggle('smooth', scale < 1);
    this.draw();
  }

  draw() {
    const canvas = this.ui.canvas;
    const context = canvas.getContext('2d');
    const smooth = canvas.width < this.picture.width;
    context.imageSmoothingEnabled = smooth;
    if (smooth) context.imageSmoothingQuality = 'high';
    context.drawImage(this.picture, 0, 0, canvas.width, canvas.height);
  }

  showFrame(frame) {
    const core = this.core;
    const rgba = core.frameRgba(frame);
    if (!rgba) return;
    this.picture.getContext('2d').putImageData(new ImageData(rgba, core.displayWidth, core.displayHeight), 0, 0);
    this.draw();
    this.shown = frame;
    this.framesShown++;
    this.ui.seek.value = String(frame);
    this.ui.position.textContent = `${frame + 1} / ${core.frameCount}`;
    this.ui.time.textContent = `${clock(frame * core.periodMs)} / ${clock(core.frameCount * core.periodMs)}`;
    this.ui.seek.setAttribute('aria-valuetext', `frame ${frame + 1} of ${core.frameCount}`);
    this.dispatchEvent(new CustomEvent('frame', { detail: { frame } }));
  }

  // ---- Sound and pacing ----

  soundRunning() {
    return Boolean(this.sound && this.sound.running);
  }

  // Renders sound ahead of what is heard, queueing the frames begun in it.
  pump() {
    if (!this.loaded || !this.core.playing || !this.soundRunning()) return;
    const sound = this.sound;
    const lead = (document.hidden ? HIDDEN_LEAD_SECONDS : LEAD_SECONDS) * sound.rate;
    const audible = this.speedValue >= AUDIBLE_SPEEDS[0] && this.speedValue <= AUDIBLE_SPEEDS[1];
    for (let spans = 0; sound.buffered < lead && this.core.playing && spans < 256; spans++) {
      const ratio = this.speedValue;
      const { samples, starts } = this.core.render(this.resampler.inputFor(SPAN, ratio));
      const out = new Float32Array(2 * SPAN);
      const placed = this.resampler.run(samples, SPAN, ratio, audible ? out : null, starts.map((s) => s.offset));
      starts.forEach((start, i) => this.queue.push({ position: sound.written + placed[i], frame: start.frame }));
      sound.write(out);
    }
  }

  // Each display frame: show the frame whose first sample is being heard;
  // with no sound running, advance the same clock by the wall clock.
  tick(now) {
    this.frameRequest = requestAnimationFrame((next) => this.tick(next));
    const elapsed = Math.min(now - this.lastTick, 250);
    this.lastTick = now;
    if (!this.loaded) return;
    if (this.soundRunning()) {
      this.pacingValue = 'audio';
      this.pump();
      const heard = this.sound.heard();
      let due = -1;
      while (this.queue.length && this.queue[0].position <= heard) due = this.queue.shift().frame;
      if (due >= 0 && due !== this.shown) this.showFrame(due);
    } else if (this.core.playing) {
      this.pacingValue = 'wall';
      this.queue = [];
      const rate = this.sound ? this.sound.rate : 44100;
      const count = Math.max(1, Math.round((elapsed / 1000) * rate * this.speedValue));
      const { starts } = this.core.render(count);
      if (starts.length) this.showFrame(starts[starts.length - 1].frame);
    }
    if (this.playing !== this.wasPlaying) this.updateTransport();
    // A browser that holds the sound back until the user acts: say so.
    const held = Boolean(this.sound && this.sound.context.state === 'suspended' && this.playing);
    if (this.ui.soundHint.hidden === held) this.ui.soundHint.hidden = !held;
  }

  updateTransport() {
    const playing = this.playing;
    if (playing !== this.wasPlaying && this.core) {
      const ended = !playing && !this.pausing && this.loaded && this.shown === this.core.frameCount - 1;
      this.dispatchEvent(new Event(playing ? 'play' : 'pause'));
      if (ended) this.dispatchEvent(new Event('ended'));
    }
    this.wasPlaying = playing;
    this.setButton(this.ui.play, playing ? ICONS.pause : ICONS.play, playing ? 'Pause' : 'Play');
    const loop = this.loop;
    this.ui.loop.setAttribute('aria-pressed', String(loop));
    this.setButton(this.ui.loop, ICONS.loop, loop ? 'Loop on' : 'Loop off', false);
    const full = document.fullscreenElement === this;
    this.ui.fullscreen.setAttribute('aria-pressed', String(full));
    this.setButton(this.ui.fullscreen, ICONS.fullscreen, full ? 'Exit full screen' : 'Full screen');
    this.toggleAttribute('data-playing', playing);
    if (full || this.ui.box.hidden === false) this.layout();
  }

  // An icon button's picture and words (shown when there is room).
  setButton(button, picture, words, named = true) {
    const text = `${picture}<span class="label">${words}</span>`;
    if (button.innerHTML !== text) button.innerHTML = text;
    if (named) button.setAttribute('aria-label', words);
  }

  setControlsEnabled(enabled) {
    for (const control of this.ui.controls.querySelectorAll('button, input, select')) control.disabled = !enabled;
  }

  // ---- Input ----

  // The keys of the player; true when the key was one. Pages may pass their
  // own key events here.
  handleKey(event) {
    if (event.ctrlKey || event.metaKey || event.altKey) return false;
    const nudge = (by) => { this.volume = Math.round((this.volumeValue + by) * 20) / 20; this.muted = false; };
    const faster = (by) => {
      const at = SPEEDS.indexOf(this.speedValue);
      this.speed = SPEEDS[Math.max(0, Math.min(SPEEDS.length - 1, (at < 0 ? 3 : at) + by))];
    };
    const actions = {
      ' ': () => this.togglePlay(), k: () => this.togglePlay(),
      ArrowLeft: () => this.step(-1), ArrowRight: () => this.step(1),
      Home: () => this.seek(0), End: () => this.seek(this.frameCount - 1),
      l: () => { this.loop = !this.loop; }, m: () => { this.muted = !this.muted; },
      ArrowUp: () => nudge(0.1), ArrowDown: () => nudge(-0.1),
      f: () => this.toggleFullscreen(), '<': () => faster(-1), '>': () => faster(1),
    };
    const key = event.key.length === 1 ? event.key.toLowerCase() : event.key;
    const action = actions[key === ',' ? '<' : key === '.' ? '>' : key];
    if (!action || (!this.loaded && key !== 'f')) return false;
    event.preventDefault();
    resumeSound();
    action();
    return true;
  }

  wire() {
    const ui = this.ui;
    ui.play.addEventListener('click', () => this.togglePlay());
    ui.start.addEventListener('click', () => this.seek(0));
    ui.back.addEventListener('click', () => this.step(-1));
    ui.forward.addEventListener('click', () => this.step(1));
    ui.seek.addEventListener('input', () => this.seek(Number(ui.seek.value)));
    ui.loop.addEventListener('click', () => { this.loop = !this.loop; });
    ui.mute.addEventListener('click', () => { this.muted = !this.muted; });
    ui.volume.addEventListener('input', () => { this.volume = Number(ui.volume.value); this.muted = false; });
    ui.speed.addEventListener('change', () => { this.speed = Number(ui.speed.value); });
    ui.fit.addEventListener('click', () => { this.fit = this.fitValue === 'fit' ? '1:1' : 'fit'; });
    ui.fullscreen.addEventListener('click', () => this.toggleFullscreen());
    ui.soundHint.addEventListener('click', resumeSound);
    // As on a video: a click on the picture plays or pauses, a double click goes full screen.
    ui.canvas.addEventListener('click', () => this.togglePlay());
    ui.canvas.addEventListener('dblclick', () => this.toggleFullscreen());
    this.addEventListener('pointerdown', resumeSound);
    this.addEventListener('keydown', (event) => {
      // Controls keep the keys they use themselves.
      const inner = event.composedPath()[0];
      const tag = inner && inner.tagName;
      if ((tag === 'BUTTON' && (event.key === ' ' || event.key === 'Enter')) || tag === 'SELECT' ||
        (tag === 'INPUT' && event.key.startsWith('Arrow'))) return;
      this.handleKey(event);
    });
  }
}

if (!customElements.get('vorn-film')) customElements.define('vorn-film', VornFilmElement);
