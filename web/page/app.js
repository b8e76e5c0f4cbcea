// The player page, built on the <vorn-film> element: opens films from the
// file picker or a drop, shows their figures, and saves the frame on show.
import './vorn-film.js';

const $ = (id) => document.getElementById(id);
const ui = {
  film: $('player'), input: $('file-input'), export: $('export'), name: $('film-name'), figures: $('figures'),
  veil: $('drop-veil'),
};
const film = ui.film;
let opened = 0; // films the user opened, so the demo does not replace one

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
  add('Player', 'version', `vornfilm ${info.version}`);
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

function showFilm(info, plays) {
  ui.name.textContent = info.name;
  document.title = `${info.name} – vornfilm player`;
  describe(info);
  document.body.dataset.film = plays ? 'playing' : 'refused';
  ui.export.disabled = !plays;
}

film.addEventListener('load', (event) => showFilm(event.detail, true));
film.addEventListener('error', (event) => {
  if (event.detail.info) showFilm(event.detail.info, false);
  else ui.export.disabled = true;
});

async function openFile(file) {
  opened++;
  await film.ready;
  try {
    film.open(new Uint8Array(await file.arrayBuffer()), file.name);
  } catch (error) {
    ui.name.textContent = file.name;
    ui.figures.replaceChildren();
    film.fail(`Cannot read ${file.name}: ${error.message}`, null);
  }
}

async function exportFrame() {
  if (film.frame < 0) return;
  const blob = await film.toBlob();
  const link = document.createElement('a');
  const base = (film.info && film.info.name || 'film').replace(/\.[^.]*$/, '') || 'film';
  link.download = `${base}-frame${String(film.frame + 1).padStart(4, '0')}.png`;
  link.href = URL.createObjectURL(blob);
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 10000);
}

// The demo plays unless the user has opened a film of their own meanwhile.
async function openDemo() {
  const before = opened;
  await film.ready;
  try {
    const response = await fetch('demo.film');
    if (!response.ok) throw new Error(`HTTP ${response.status}`);
    const bytes = new Uint8Array(await response.arrayBuffer());
    if (opened === before) film.open(bytes, 'demo.film');
  } catch (error) {
    if (opened === before) film.fail(`The demo film did not load (${error.message}); open a film of your own.`, null);
  }
}

function wireUp() {
  // The player's keys work anywhere on the page, not only with the film focused.
  document.addEventListener('keydown', (event) => {
    if (event.defaultPrevented || event.composedPath().includes(film)) return;
    const target = event.target;
    if (target instanceof HTMLInputElement || target instanceof HTMLSelectElement) return;
    if (target instanceof HTMLButtonElement && (event.key === ' ' || event.key === 'Enter')) return;
    film.handleKey(event);
  });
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
}

wireUp();
ui.export.disabled = true;
const ready = openDemo();

// Offline use: a service worker keeps a copy of the site (http(s) only).
if ('serviceWorker' in navigator && window.isSecureContext && location.protocol.startsWith('http')) {
  navigator.serviceWorker.register('sw.js').catch(() => {});
}

// For tests and for the console.
window.vornPlayer = {
  ready, // the player is running and the demo has been tried
  film,
  get shownFrame() { return film.frame; },
  get framesShown() { return film.framesShown; },
  get audioPacing() { return film.pacing === 'audio'; },
  get playing() { return film.playing; },
};
