// The page: opens a film, shows its frames on the canvas at display size in
// whole multiples, plays its soundtrack through Web Audio, and paces the
// pictures by the audio clock.
import { PlayerCore } from './core.js';

const $ = (id) => document.getElementById(id);
const ui = {
  canvas: $('screen'), box: $('screen-box'), message: $('message'), input: $('file-input'),
  play: $('play'), back: $('back'), forward: $('forward'), start: $('start'), loop: $('loop'),
  seek: $('seek'), position: $('position'), export: $('export'), name: $('film-name'),
  figures: $('figures'), veil: $('drop-veil'),
};
const AUDIO_SPAN = 2048;      // sample frames per audio callback
const AUDIO_SILENT_MS = 300;  // no callback for this long: pace by the wall clock instead

const player = {
  core: null,
  audio: null,
  name: '',
  shown: -1,         // frame on the canvas
  queue: [],         // [{time, frame}]: frames begun in rendered audio, shown when heard
  lastAudioCallback: -Infinity,
  lastTick: performance.now(),
  picture: document.createElement('canvas'), // the frame at display size
  audioPeak: 0,      // loudest sample rendered since the film was opened
  framesShown: 0,    // frames put on the canvas since the film was opened
  opened: 0,         // films opened so far
};

function showMessage(text) {
  ui.message.textContent = text;
  ui.message.hidden = !text;
}

function setControlsEnabled(enabled) {
  for (const control of [ui.play, ui.back, ui.forward, ui.start, ui.loop, ui.seek, ui.export]) {
    control.disabled = !enabled;
  }
}

// The largest whole multiple of the display size that fits the screen box,
// in device pixels, so every film pixel becomes a block of equal pixels.
function layoutCanvas() {
  const core = player.core;
  if (!core || core.frameCount === 0) return;
  const ratio = window.devicePixelRatio || 1;
  const width = core.displayWidth, height = core.displayHeight;
  const room = ui.box.getBoundingClientRect();
  const scale = Math.max(1, Math.floor(Math.min(room.width * ratio / width, room.height * ratio / height)));
  if (ui.canvas.width !== width * scale || ui.canvas.height !== height * scale) {
    ui.canvas.width = width * scale;
    ui.canvas.height = height * scale;
    ui.canvas.style.width = `${(width * scale) / ratio}px`;
    ui.canvas.style.height = `${(height * scale) / ratio}px`;
    ui.canvas.dataset.scale = String(scale);
  }
  drawPicture();
}

function drawPicture() {
  const context = ui.canvas.getContext('2d');
  context.imageSmoothingEnabled = false;
  context.drawImage(player.picture, 0, 0, ui.canvas.width, ui.canvas.height);
}

function showFrame(frame) {
  const core = player.core;
  const rgba = core.frameRgba(frame);
  if (!rgba) return;
  const image = new ImageData(rgba, core.displayWidth, core.displayHeight);
  player.picture.getContext('2d').putImageData(image, 0, 0);
  drawPicture();
  player.shown = frame;
  player.framesShown++;
  ui.seek.value = String(frame);
  ui.position.textContent = `${frame + 1} / ${core.frameCount}`;
  ui.canvas.dataset.frame = String(frame);
}

function updateTransport() {
  const core = player.core;
  ui.play.textContent = core.playing ? 'Pause' : 'Play';
  ui.loop.setAttribute('aria-pressed', String(core.looping));
  document.body.dataset.playing = String(core.playing);
}

// ---- Audio: the core renders the device's output; its clock places frames. ----

function heardTime() {
  const stamp = player.audio.getOutputTimestamp ? player.audio.getOutputTimestamp() : null;
  return stamp && stamp.contextTime > 0 ? stamp.contextTime : player.audio.currentTime;
}

function onAudio(event) {
  const output = event.outputBuffer;
  const left = output.getChannelData(0), right = output.getChannelData(1);
  if (!player.core) { left.fill(0); right.fill(0); return; }
  player.lastAudioCallback = performance.now();
  const starts = player.core.render(output.length, left, right);
  const rate = output.sampleRate;
  for (const start of starts) player.queue.push({ time: event.playbackTime + start.offset / rate, frame: start.frame });
  let peak = player.audioPeak;
  for (let i = 0; i < left.length; i++) peak = Math.max(peak, Math.abs(left[i]), Math.abs(right[i]));
  player.audioPeak = peak;
}

function setUpAudio(core) {
  const AudioContextType = window.AudioContext || window.webkitAudioContext;
  if (!AudioContextType) { core.startAudio(44100); return; }
  player.audio = new AudioContextType();
  core.startAudio(player.audio.sampleRate);
  const node = player.audio.createScriptProcessor(AUDIO_SPAN, 0, 2);
  node.onaudioprocess = onAudio;
  node.connect(player.audio.destination);
  player.audioNode = node; // kept alive
}

function resumeAudio() {
  if (player.audio && player.audio.state === 'suspended') player.audio.resume().catch(() => {});
}

function audioIsPacing() {
  return player.audio && player.audio.state === 'running' &&
    performance.now() - player.lastAudioCallback < AUDIO_SILENT_MS;
}

// Each display frame: show the frames whose first sample is being heard; with
// no audio running, advance the same clock by the wall clock.
function tick(now) {
  const core = player.core;
  const elapsed = Math.min(now - player.lastTick, 250);
  player.lastTick = now;
  if (core && core.frameCount > 0) {
    if (audioIsPacing()) {
      const heard = heardTime();
      let due = -1;
      while (player.queue.length && player.queue[0].time <= heard) due = player.queue.shift().frame;
      if (due >= 0 && due !== player.shown) showFrame(due);
    } else if (core.playing) {
      const rate = player.audio ? player.audio.sampleRate : 44100;
      const starts = core.render(Math.max(1, Math.round((elapsed / 1000) * rate)), null, null);
      if (starts.length) showFrame(starts[starts.length - 1].frame);
    }
    if (document.body.dataset.playing !== String(core.playing)) updateTransport();
  }
  requestAnimationFrame(tick);
}

// ---- Transport ----

function goTo(frame) {
  const core = player.core;
  if (!core || core.frameCount === 0) return;
  const target = Math.max(0, Math.min(core.frameCount - 1, frame));
  core.seek(target);
  player.queue = [];
  showFrame(target);
}

function togglePlay() {
  const core = player.core;
  if (!core || core.frameCount === 0) return;
  resumeAudio();
  if (core.playing) {
    core.setPlaying(false);
    core.seek(player.shown); // pictures already rendered ahead are dropped
    player.queue = [];
  } else {
    core.setPlaying(true);
  }
  updateTransport();
}

function toggleLoop() {
  if (!player.core) return;
  player.core.setLoop(!player.core.looping);
  updateTransport();
}

function exportFrame() {
  if (!player.core || player.shown < 0) return;
  player.picture.toBlob((blob) => {
    const link = document.createElement('a');
    const base = player.name.replace(/\.[^.]*$/, '') || 'film';
    link.download = `${base}-frame${String(player.shown + 1).padStart(4, '0')}.png`;
    link.href = URL.createObjectURL(blob);
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 10000);
  }, 'image/png');
}

// ---- Films ----

const plural = (n, word) => `${n} ${word}${n === 1 ? '' : 's'}`;
// Tags as they stand in the file, with bytes that are not printable as '?'.
const printableTag = (tag) => tag.replace(/[^\x20-\x7e]/g, '?');

function describe(info) {
  const rows = [];
  const add = (label, field, value) => rows.push([label, field, value]);
  add('File size', 'fileSize', plural(info.fileSize, 'byte'));
  if (info.loadable) {
    add('Frames', 'frameCount', String(info.frameCount));
    const rate = info.framesPerSecond ? ` (${info.framesPerSecond.toFixed(3)} fps)` : '';
    add('Frame period', 'framePeriodMs', `${info.framePeriodMs} ms${rate}`);
    add('Pixel size', 'pixelSize', `${info.pixelWidth} × ${info.pixelHeight}`);
    add('Display size', 'displaySize', `${info.displayWidth} × ${info.displayHeight}`);
    add('Depth', 'bitsPerPixel', `${info.bitsPerPixel} bits per pixel`);
    add('Shifts', 'shifts', `x ${info.xShift}, y ${info.yShift}`);
    add('Palette', 'paletteColours', plural(info.paletteColours, 'colour'));
    add('Palette entries', 'paletteEntries', `0: ${info.paletteEntry0}, 1: ${info.paletteEntry1}`);
    add('Body flags', 'bodyFlags', `bit 2: ${info.bodyFlagBit2}, bit 3: ${info.bodyFlagBit3}`);
    add('Sounds', 'sounds', info.sounds.length === 0 ? 'none' : [`${info.sounds.length} (${info.soundTable} table)`,
      ...info.sounds.map((s, i) => `${i}: ${s.kind}, ${s.rate} Hz, ${plural(s.samples, 'sample')}, ` +
        `${s.seconds.toFixed(3)} s, ${s.bitsPerSample}-bit ${s.channels === 2 ? 'stereo' : 'mono'}`)]);
    add('Soundtrack', 'soundtrack', info.soundtrack.events === 0 ? 'none' :
      `${plural(info.soundtrack.framesWithEvents, 'frame')} with events, ${plural(info.soundtrack.events, 'event')}`);
  } else {
    add('Refused', 'reason', info.reason);
  }
  add('Chunks', 'chunks', info.chunks.length === 0 ? 'none' :
    info.chunks.map((c) => `${printableTag(c.tag)} at ${c.offset}, ${plural(c.size, 'byte')}`));
  ui.figures.replaceChildren();
  for (const [label, field, value] of rows) {
    const term = document.createElement('dt');
    term.textContent = label;
    const detail = document.createElement('dd');
    detail.dataset.field = field;
    if (Array.isArray(value)) {
      const list = document.createElement('ul');
      for (const line of value) {
        const item = document.createElement('li');
        item.textContent = line;
        list.append(item);
      }
      detail.append(list);
    } else {
      detail.textContent = value;
    }
    ui.figures.append(term, detail);
  }
}

function openFilm(name, bytes) {
  const core = player.core;
  player.opened++;
  core.setPlaying(false);
  player.queue = [];
  player.name = name;
  player.shown = -1;
  player.audioPeak = 0;
  player.framesShown = 0;
  const plays = core.load(bytes);
  const info = core.info();
  ui.name.textContent = name;
  describe(info);
  document.body.dataset.film = plays ? 'playing' : 'refused';
  if (!plays) {
    showMessage(`This film cannot be played: ${info.reason}`);
    ui.box.hidden = true;
    ui.seek.max = '0';
    ui.position.textContent = '–';
    setControlsEnabled(false);
    updateTransport();
    return false;
  }
  showMessage('');
  ui.box.hidden = false;
  setControlsEnabled(true);
  player.picture.width = core.displayWidth;
  player.picture.height = core.displayHeight;
  ui.canvas.width = 1; // laid out afresh for the new size
  ui.seek.max = String(core.frameCount - 1);
  layoutCanvas();
  showFrame(0);
  core.setPlaying(true);
  updateTransport();
  return true;
}

async function openFile(file) {
  resumeAudio();
  await coreReady;
  try {
    openFilm(file.name, new Uint8Array(await file.arrayBuffer()));
  } catch (error) {
    showMessage(`Cannot read ${file.name}: ${error.message}`);
  }
}

// The demo plays unless the user has opened a film of their own meanwhile.
async function openDemo() {
  const opened = player.opened;
  try {
    const response = await fetch('demo.film');
    if (!response.ok) throw new Error(`HTTP ${response.status}`);
    const bytes = new Uint8Array(await response.arrayBuffer());
    if (player.opened === opened) openFilm('demo.film', bytes);
  } catch (error) {
    if (player.opened === opened) {
      showMessage(`The demo film did not load (${error.message}); open a film of your own.`);
      setControlsEnabled(false);
    }
  }
}

// ---- Input ----

function onKey(event) {
  if (event.ctrlKey || event.metaKey || event.altKey) return;
  const actions = {
    ' ': togglePlay,
    ArrowLeft: () => goTo(player.shown - 1),
    ArrowRight: () => goTo(player.shown + 1),
    Home: () => goTo(0),
    l: toggleLoop,
    L: toggleLoop,
  };
  const action = actions[event.key];
  if (!action) return;
  event.preventDefault();
  resumeAudio();
  action();
}

function wireUp() {
  document.addEventListener('keydown', onKey);
  ui.play.addEventListener('click', togglePlay);
  ui.back.addEventListener('click', () => goTo(player.shown - 1));
  ui.forward.addEventListener('click', () => goTo(player.shown + 1));
  ui.start.addEventListener('click', () => goTo(0));
  ui.loop.addEventListener('click', toggleLoop);
  ui.seek.addEventListener('input', () => goTo(Number(ui.seek.value)));
  ui.export.addEventListener('click', exportFrame);
  ui.input.addEventListener('change', () => {
    if (ui.input.files.length) openFile(ui.input.files[0]);
    ui.input.value = '';
  });
  let dragDepth = 0;
  document.addEventListener('dragenter', (e) => { e.preventDefault(); dragDepth++; ui.veil.hidden = false; });
  document.addEventListener('dragleave', () => { if (--dragDepth <= 0) { dragDepth = 0; ui.veil.hidden = true; } });
  document.addEventListener('dragover', (e) => e.preventDefault());
  document.addEventListener('drop', (e) => {
    e.preventDefault();
    dragDepth = 0;
    ui.veil.hidden = true;
    if (e.dataTransfer.files.length) openFile(e.dataTransfer.files[0]);
  });
  window.addEventListener('resize', layoutCanvas);
}

async function startCore() {
  setControlsEnabled(false);
  wireUp();
  const core = await PlayerCore.create();
  setUpAudio(core);
  player.core = core;
  requestAnimationFrame(tick);
}

const coreReady = startCore();

// Offline use: a service worker keeps a copy of the site (http(s) only).
if ('serviceWorker' in navigator && window.isSecureContext && location.protocol.startsWith('http')) {
  navigator.serviceWorker.register('sw.js').catch(() => {});
}

// For tests and for the console.
window.vornPlayer = {
  ready: coreReady.then(openDemo), // the core is running and the demo has been tried
  get shownFrame() { return player.shown; },
  get framesShown() { return player.framesShown; },
  get audioPeak() { return player.audioPeak; },
  get audioPacing() { return Boolean(audioIsPacing()); },
  get audioContext() { return player.audio; },
  get playing() { return player.core ? player.core.playing : false; },
  open: (name, bytes) => openFilm(name, bytes),
};
