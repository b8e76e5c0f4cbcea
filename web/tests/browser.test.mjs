// The web player end to end in Debian's chromium, driven by playwright-core:
//   node web/tests/browser.test.mjs DIST TEST_FILMS ARTEFACTS
// DIST is the built page, TEST_FILMS the films written by make_films with
// their films.json, ARTEFACTS where the screenshots and exported PNG go.
// Sound is measured where it leaves the page, at the AudioContext's
// destination (destination_meter.js). Any page error, console error or
// warning, or failed request fails the test it happens in.
// Prints one line per test and a closing "N passed, M failed".
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { serve } from '../serve.mjs';

const [dist, filmDir, artefacts] = process.argv.slice(2);
if (!artefacts) {
  console.error('usage: browser.test.mjs DIST TEST_FILMS ARTEFACTS');
  process.exit(2);
}
mkdirSync(artefacts, { recursive: true });
const expected = JSON.parse(readFileSync(join(filmDir, 'films.json'), 'utf8'));
const meterScript = fileURLToPath(new URL('destination_meter.js', import.meta.url));
const WAIT = { timeout: 15000 };

// A promise of the page that settles within the wait, or a failure saying what did not happen.
function within(promise, what) {
  let timer;
  const limit = new Promise((_, fail) => {
    timer = setTimeout(() => fail(new Error(`${what} within ${WAIT.timeout} ms`)), WAIT.timeout);
  });
  return Promise.race([promise, limit]).finally(() => clearTimeout(timer));
}
const pageReady = (page) => within(page.evaluate(() => window.vornPlayer.ready), 'the page did not start');

// A run that hangs is a failure, not a stuck CI job.
setTimeout(() => {
  console.log('FAIL the browser tests did not finish');
  process.exit(1);
}, 10 * 60 * 1000).unref();

function chromiumPath() {
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();
    } catch { /* next */ }
  }
  throw new Error('no chromium on PATH');
}

const browser = await chromium.launch({
  executablePath: chromiumPath(),
  chromiumSandbox: process.getuid() !== 0, // root cannot run it sandboxed
  args: ['--disable-gpu', '--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--no-first-run', '--disable-dev-shm-usage', '--autoplay-policy=no-user-gesture-required'],
});
const isolatedServer = await serve(dist, 0);
const plainServer = await serve(dist, 0, { isolated: false });
const address = (server) => `http://127.0.0.1:${server.address().port}/`;

const results = [];
// Runs a test in a page of its own. Options: server (isolated by default),
// viewport, pixelRatio (device pixels per CSS pixel), before(page) before the page loads, path to load, ready: false
// for a page that is not the player, and allowed: patterns of problems the
// test brings about itself.
async function test(name, body, options = {}) {
  const { server = isolatedServer, viewport = { width: 1100, height: 800 }, before, path = '', ready = true } = options;
  const allowed = options.allowed ?? [];
  const context = await browser.newContext({ viewport, acceptDownloads: true, deviceScaleFactor: options.pixelRatio ?? 1 });
  await context.addInitScript({ path: meterScript });
  const page = await context.newPage();
  const problems = [];
  page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
  page.on('console', (message) => {
    if (['error', 'warning'].includes(message.type())) problems.push(`console ${message.type()}: ${message.text()}`);
  });
  page.on('response', (response) => {
    if (response.status() >= 400) problems.push(`HTTP ${response.status()} for ${response.url()}`);
  });
  try {
    if (before) await before(page);
    await page.goto(address(server) + path);
    if (ready) await pageReady(page);
    await body(page);
    assert.deepEqual(problems.filter((problem) => !allowed.some((pattern) => pattern.test(problem))), [],
      'problems in the page');
    results.push(true);
    console.log(`ok   ${name}`);
  } catch (error) {
    results.push(false);
    console.log(`FAIL ${name}\n     ${String(error.stack || error).split('\n').join('\n     ')}`);
    if (problems.length) console.log(`     also: ${problems.join('; ')}`);
  } finally {
    await context.close();
  }
}

async function openFilm(page, file) {
  await page.setInputFiles('#file-input', join(filmDir, file));
  await page.waitForFunction((name) => document.getElementById('film-name').textContent === name, file, WAIT);
}

async function pause(page) {
  await page.evaluate(() => window.vornPlayer.film.pause());
  await page.waitForFunction(() => !window.vornPlayer.playing, null, WAIT);
}

const shownFrame = (page) => page.evaluate(() => window.vornPlayer.shownFrame);
const player = (page, selector = '#player') => page.evaluateHandle((s) => document.querySelector(s), selector);

// Compares every canvas pixel of a film element with the display pixel of the
// expected picture that it enlarges; returns null or the first difference.
function canvasDifference(page, film, frame, selector = '#player') {
  return page.evaluate(({ selector, width, height, picture }) => {
    const canvas = document.querySelector(selector).shadowRoot.getElementById('screen');
    const scale = canvas.width / width;
    if (!Number.isInteger(scale) || scale < 1 || canvas.height !== height * scale) {
      return `canvas ${canvas.width} x ${canvas.height} is no whole multiple of ${width} x ${height}`;
    }
    // Read through a copy made for reading, so the page's canvas stays as it is.
    const copy = new OffscreenCanvas(canvas.width, canvas.height).getContext('2d', { willReadFrequently: true });
    copy.drawImage(canvas, 0, 0);
    const data = copy.getImageData(0, 0, canvas.width, canvas.height).data;
    for (let y = 0; y < canvas.height; y++) {
      for (let x = 0; x < canvas.width; x++) {
        const want = 3 * (Math.floor(y / scale) * width + Math.floor(x / scale));
        const got = 4 * (y * canvas.width + x);
        for (let c = 0; c < 3; c++) {
          if (data[got + c] !== picture[want + c]) {
            return `canvas pixel (${x}, ${y}) is ${Array.from(data.slice(got, got + 3))}, ` +
              `want ${picture.slice(want, want + 3)} (scale ${scale})`;
          }
        }
      }
    }
    return null;
  }, { selector, width: film.displayWidth, height: film.displayHeight, picture: film.pictures[frame] });
}

// Where the canvas and its box lie, in CSS pixels, and its scale.
function canvasPlace(page) {
  return page.evaluate(() => {
    const film = document.getElementById('player');
    const canvas = film.shadowRoot.getElementById('screen');
    const box = film.shadowRoot.querySelector('.screen').getBoundingClientRect();
    const rect = canvas.getBoundingClientRect();
    return {
      canvas: { left: rect.left, top: rect.top, right: rect.right, bottom: rect.bottom, width: rect.width, height: rect.height },
      box: { left: box.left, top: box.top, right: box.right, bottom: box.bottom, width: box.width, height: box.height },
      pixels: [canvas.width, canvas.height], scale: Number(canvas.dataset.scale),
      window: [window.innerWidth, window.innerHeight],
    };
  });
}

function assertWhollyVisible(place, what) {
  const { canvas, box, window: [width, height] } = place;
  const inside = (outer) => canvas.left >= outer.left - 0.5 && canvas.top >= outer.top - 0.5 &&
    canvas.right <= outer.right + 0.5 && canvas.bottom <= outer.bottom + 0.5;
  assert.ok(inside(box), `${what}: canvas ${JSON.stringify(canvas)} outside its box ${JSON.stringify(box)}`);
  assert.ok(inside({ left: 0, top: 0, right: width, bottom: height }), `${what}: canvas outside the window`);
}

const soundFilm = expected.films.find((film) => film.name === 'soundtrack');
const tonePeak = expected.tonePeak;

await test('the demo film plays when no film is given', async (page) => {
  await page.waitForFunction(() => document.body.dataset.film === 'playing', null, WAIT);
  assert.equal(await page.textContent('#film-name'), 'demo.film');
  const frames = Number(await page.textContent('[data-field="frameCount"]'));
  assert.ok(frames > 10, `demo has ${frames} frames`);
  await page.waitForFunction(() => window.vornPlayer.framesShown >= 4 && window.vornPlayer.shownFrame >= 3, null, WAIT);
  assert.equal(await page.evaluate(() => window.vornPlayer.film.sound.transport), 'shared', 'isolated: a shared ring');
  await page.screenshot({ path: join(artefacts, 'demo.png') });
}, { viewport: { width: 1280, height: 800 } });

for (const film of expected.films) {
  await test(`a ${film.name} film shows its frames as made, stepping and seeking`, async (page) => {
    await openFilm(page, film.file);
    assert.equal(await page.textContent('[data-field="frameCount"]'), String(film.frameCount));
    assert.equal(await page.textContent('[data-field="bitsPerPixel"]'), `${film.bitsPerPixel} bits per pixel`);
    assert.equal(await page.textContent('[data-field="displaySize"]'), `${film.displayWidth} × ${film.displayHeight}`);
    assert.match(await page.textContent('[data-field="version"]'), /^vornfilm \d+\.\d+\.\d+$/);
    await pause(page);
    await page.keyboard.press('Home');
    assert.equal(await shownFrame(page), 0);
    for (let frame = 0; frame < film.frameCount; frame++) {
      if (frame > 0) await page.keyboard.press('ArrowRight');
      assert.equal(await shownFrame(page), frame);
      assert.equal(await page.textContent('#position'), `${frame + 1} / ${film.frameCount}`);
      assert.equal(await canvasDifference(page, film, frame), null, `frame ${frame}`);
    }
    await page.keyboard.press('ArrowRight'); // stays on the last frame
    assert.equal(await shownFrame(page), film.frameCount - 1);
    await page.keyboard.press('ArrowLeft');
    assert.equal(await canvasDifference(page, film, film.frameCount - 2), null, 'after a step back');
    await page.$eval('#seek', (slider) => {
      slider.value = '0';
      slider.dispatchEvent(new Event('input'));
    });
    assert.equal(await shownFrame(page), 0);
    assert.equal(await canvasDifference(page, film, 0), null, 'after seeking with the slider');
  });
}

await test('a film dropped on the page opens and plays', async (page) => {
  const bytes = Array.from(readFileSync(join(filmDir, soundFilm.file)));
  await page.evaluate(({ name, bytes }) => {
    const transfer = new DataTransfer();
    transfer.items.add(new File([new Uint8Array(bytes)], name));
    for (const type of ['dragenter', 'dragover', 'drop']) {
      document.body.dispatchEvent(new DragEvent(type, { dataTransfer: transfer, bubbles: true, cancelable: true }));
    }
  }, { name: soundFilm.file, bytes });
  await page.waitForFunction((name) => document.getElementById('film-name').textContent === name, soundFilm.file, WAIT);
  assert.equal(await page.textContent('[data-field="frameCount"]'), String(soundFilm.frameCount));
  assert.equal(await page.isVisible('#drop-veil'), false);
  await page.waitForFunction(() => window.vornPlayer.shownFrame >= 2, null, WAIT);
});

// Plays the sound film from frame 0 to its end (loop off), listening at the
// destination; returns the loudest sample heard.
async function playThrough(page) {
  await openFilm(page, soundFilm.file);
  await pause(page);
  await page.evaluate(() => { window.vornPlayer.film.loop = false; });
  await page.keyboard.press('Home');
  await page.evaluate(() => {
    window.destinationMeter.listen();
    window.filmEnded = false;
    window.vornPlayer.film.addEventListener('ended', () => { window.filmEnded = true; }, { once: true });
  });
  await page.keyboard.press('Space');
  const seen = await page.evaluate(async (count) => {
    const frames = [];
    const start = performance.now();
    while (performance.now() - start < 5000 && frames.length < count) {
      await new Promise(requestAnimationFrame);
      const frame = window.vornPlayer.shownFrame;
      if (frames[frames.length - 1] !== frame) frames.push(frame);
    }
    return frames;
  }, soundFilm.frameCount);
  assert.deepEqual(seen, Array.from({ length: soundFilm.frameCount }, (_, i) => i));
  await page.waitForFunction(() => !window.vornPlayer.playing, null, WAIT); // ends without loop
  assert.equal(await page.evaluate(() => window.filmEnded), true, 'an ended event');
  assert.equal(await shownFrame(page), soundFilm.frameCount - 1);
  assert.equal(await canvasDifference(page, soundFilm, soundFilm.frameCount - 1), null);
  return page.evaluate(() => window.destinationMeter.peak);
}

for (const { server, transport } of [{ server: isolatedServer, transport: 'shared' }, { server: plainServer, transport: 'posted' }]) {
  await test(`play advances every frame in order, paced by the audio clock, with sound at the destination (${transport} samples)`,
    async (page) => {
      assert.equal(await page.evaluate(() => window.vornPlayer.film.sound.transport), transport);
      const peak = await playThrough(page);
      assert.equal(await page.evaluate(() => window.vornPlayer.audioPacing), true, 'the audio clock paces the film');
      assert.ok(Math.abs(peak - tonePeak) < 0.002, `the tone at the destination peaks at ${peak}, want ${tonePeak}`);
    }, { server });
}

await test('with no audio running, play advances every frame by the wall clock', async (page) => {
  await page.evaluate(() => window.vornPlayer.film.sound.context.close()); // as where no audio can run
  await playThrough(page);
  assert.equal(await page.evaluate(() => window.vornPlayer.audioPacing), false);
});

await test('with the sound held back, the film plays by the wall clock, says so, and a click starts the sound', async (page) => {
  await openFilm(page, soundFilm.file);
  await page.evaluate(() => window.vornPlayer.film.sound.context.suspend()); // as before the user has acted
  await page.waitForSelector('#sound-hint', { state: 'visible', ...WAIT });
  await page.waitForFunction(() => window.vornPlayer.film.pacing === 'wall', null, WAIT);
  const from = await shownFrame(page);
  await page.waitForFunction((from) => window.vornPlayer.shownFrame !== from, from, WAIT);
  await page.click('#sound-hint');
  await page.waitForFunction(() => window.vornPlayer.film.pacing === 'audio', null, WAIT);
  assert.equal(await page.isVisible('#sound-hint'), false);
});

// Plays the sound film from `from` at a speed for `seconds`, listening at the
// destination; returns the peak heard and the audio time each frame was shown.
function playAndListen(page, { from = 0, seconds, speed = 1 }) {
  return page.evaluate(async ({ from, seconds, speed }) => {
    const film = window.vornPlayer.film;
    film.pause();
    film.loop = false;
    film.speed = speed;
    film.seek(from);
    const shown = {};
    const onFrame = (event) => { shown[event.detail.frame] ??= film.sound.context.currentTime; };
    film.addEventListener('frame', onFrame);
    window.destinationMeter.listen();
    film.play();
    await new Promise((done) => setTimeout(done, seconds * 1000));
    film.removeEventListener('frame', onFrame);
    film.pause();
    return { peak: window.destinationMeter.peak, shown };
  }, { from, seconds, speed });
}

await test('volume and mute: what reaches the destination', async (page) => {
  await openFilm(page, soundFilm.file);
  const cases = [
    { name: 'volume 1', volume: 1, muted: false, want: tonePeak },
    { name: 'volume 0.5', volume: 0.5, muted: false, want: tonePeak / 2 },
    { name: 'volume 0', volume: 0, muted: false, want: 0 },
    { name: 'muted at volume 1', volume: 1, muted: true, want: 0 },
  ];
  for (const c of cases) {
    await page.evaluate(({ volume, muted }) => {
      window.vornPlayer.film.volume = volume;
      window.vornPlayer.film.muted = muted;
    }, c);
    const { peak } = await playAndListen(page, { from: expected.soundFrame, seconds: 0.5 });
    assert.ok(Math.abs(peak - c.want) < 0.002, `${c.name}: peak ${peak} at the destination, want ${c.want}`);
  }
  // The keys: M mutes and unmutes, up and down change the volume.
  await page.evaluate(() => { window.vornPlayer.film.volume = 0.5; window.vornPlayer.film.muted = false; });
  await page.keyboard.press('KeyM');
  assert.equal(await page.getAttribute('#mute', 'aria-pressed'), 'true');
  assert.equal(await page.evaluate(() => window.vornPlayer.film.muted), true);
  await page.keyboard.press('KeyM');
  assert.equal(await page.getAttribute('#mute', 'aria-pressed'), 'false');
  await page.keyboard.press('ArrowUp');
  assert.equal(await page.evaluate(() => window.vornPlayer.film.volume), 0.6);
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('ArrowDown');
  assert.equal(await page.evaluate(() => window.vornPlayer.film.volume), 0.4);
  assert.equal(await page.$eval('#volume', (slider) => slider.value), '0.4');
});

await test('speed: frames by the audio clock, sound resampled from 0.5x to 2x and muted outside', async (page) => {
  // The long tone: sound from its first frame for 2 s, frames of 125 ms.
  await openFilm(page, expected.longTone.file);
  const period = expected.longTone.periodMs / 1000;
  const cases = [
    { speed: 2, audible: true }, { speed: 4, audible: false }, { speed: 0.5, audible: true },
    { speed: 0.25, audible: false }, { speed: 1, audible: true },
  ];
  for (const c of cases) {
    // Timed over at least 0.6 s of audio, so a display frame's delay is small beside it.
    const each = period / c.speed;
    const first = 1, last = first + Math.ceil(0.6 / each);
    const { peak, shown } = await playAndListen(page, { seconds: (last + 1) * each + 0.3, speed: c.speed });
    assert.ok(shown[first] !== undefined && shown[last] !== undefined, `${c.speed}x: frames shown ${Object.keys(shown)}`);
    const measured = (shown[last] - shown[first]) / (last - first);
    assert.ok(Math.abs(measured - each) < each * 0.1, `${c.speed}x: a frame every ${measured} s of audio, want ${each}`);
    if (c.audible) assert.ok(peak > tonePeak * 0.8, `${c.speed}x: the tone is heard (peak ${peak})`);
    else assert.equal(peak, 0, `${c.speed}x: muted`);
  }
  // The keys step through the speeds; the menu shows the one in use.
  await page.keyboard.press('Shift+Period');
  assert.equal(await page.evaluate(() => window.vornPlayer.film.speed), 1.25);
  assert.equal(await page.$eval('#speed', (menu) => menu.value), '1.25');
  await page.keyboard.press('Shift+Comma');
  await page.keyboard.press('Shift+Comma');
  assert.equal(await page.evaluate(() => window.vornPlayer.film.speed), 0.75);
});

await test('stepping shows frames without sound; play then goes on from that frame with its sound', async (page) => {
  await openFilm(page, soundFilm.file);
  await pause(page);
  await page.keyboard.press('Home');
  await page.evaluate(() => window.destinationMeter.listen());
  for (let i = 0; i < expected.soundFrame; i++) await page.keyboard.press('ArrowRight');
  assert.equal(await shownFrame(page), expected.soundFrame);
  await page.waitForTimeout(300);
  assert.equal(await page.evaluate(() => window.destinationMeter.peak), 0, 'no sound while stepping');
  const played = await page.evaluate(async () => {
    const film = window.vornPlayer.film;
    const frames = [];
    const onFrame = (event) => frames.push(event.detail.frame);
    film.addEventListener('frame', onFrame);
    const started = film.sound.context.currentTime;
    film.play();
    await new Promise((done) => setTimeout(done, 200));
    const early = window.destinationMeter.heard.filter((h) => h.time >= started).map((h) => h.peak);
    await new Promise((done) => setTimeout(done, 200));
    film.removeEventListener('frame', onFrame);
    return { frames, early: Math.max(0, ...early) };
  });
  assert.deepEqual(played.frames.slice(0, 2), [expected.soundFrame + 1, expected.soundFrame + 2],
    `frames after play: ${played.frames}`);
  assert.ok(played.early > tonePeak * 0.8, `the stepped frame's tone starts with play (peak ${played.early})`);
});

await test('a busy main thread does not break the sound: no gap in a 2 s tone at the destination', async (page) => {
  await openFilm(page, expected.longTone.file);
  await pause(page);
  const heard = await page.evaluate(async (seconds) => {
    const film = window.vornPlayer.film;
    const context = film.sound.context;
    // Windows of 0.68 s at 48 kHz, read every 100 ms: they overlap even when
    // the page stalls, so every sample is seen.
    const analyser = new AnalyserNode(context, { fftSize: 32768 });
    window.destinationMeter.tees[0].connect(analyser);
    const data = new Float32Array(analyser.fftSize);
    let longestGap = 0, windowsWithTone = 0;
    const look = () => {
      analyser.getFloatTimeDomainData(data);
      let first = -1, last = -1;
      for (let i = 0; i < data.length; i++) {
        if (Math.abs(data[i]) > 0.01) { if (first < 0) first = i; last = i; }
      }
      if (first < 0) return;
      windowsWithTone++;
      for (let i = first, run = 0; i <= last; i++) {
        run = data[i] === 0 ? run + 1 : 0;
        longestGap = Math.max(longestGap, run);
      }
    };
    const reader = setInterval(look, 100);
    // The page is busy for 120 ms of every 400.
    const busy = setInterval(() => { const until = performance.now() + 120; while (performance.now() < until); }, 400);
    film.loop = false;
    film.seek(0);
    film.play();
    await new Promise((done) => setTimeout(done, seconds * 1000 + 300));
    clearInterval(busy);
    clearInterval(reader);
    film.pause();
    return { longestGap, windowsWithTone };
  }, expected.longTone.seconds);
  assert.ok(heard.windowsWithTone >= 10, `the tone was heard in ${heard.windowsWithTone} windows`);
  assert.ok(heard.longestGap < 8, `a run of ${heard.longestGap} silent samples inside the tone`);
});

await test('L turns the visible loop on and off; looping goes back to the first frame', async (page) => {
  await openFilm(page, soundFilm.file);
  // The player page loops by default.
  assert.equal(await page.getAttribute('#loop', 'aria-pressed'), 'true');
  assert.equal(await page.textContent('#loop'), 'Loop on');
  await page.waitForFunction((last) => window.vornPlayer.shownFrame === last, soundFilm.frameCount - 1, WAIT);
  await page.waitForFunction(() => window.vornPlayer.shownFrame < 3 && window.vornPlayer.playing, null, WAIT);
  await page.keyboard.press('KeyL');
  assert.equal(await page.getAttribute('#loop', 'aria-pressed'), 'false');
  assert.equal(await page.textContent('#loop'), 'Loop off');
  await page.waitForFunction(() => !window.vornPlayer.playing, null, WAIT);
  assert.equal(await shownFrame(page), soundFilm.frameCount - 1, 'without loop the film stops on its last frame');
});

await test('every control has a name, the keyboard reaches them, and the counter and time read as frames from 1', async (page) => {
  await openFilm(page, soundFilm.file);
  await pause(page);
  const unnamed = await page.evaluate(() => {
    const root = window.vornPlayer.film.shadowRoot;
    return [...root.querySelectorAll('#controls button, #controls input, #controls select')]
      .filter((control) => !(control.getAttribute('aria-label') || control.textContent.trim()))
      .map((control) => control.id);
  });
  assert.deepEqual(unnamed, []);
  // Tab from the page's last own control into the film's controls.
  await page.focus('#export');
  const reached = new Set();
  for (let i = 0; i < 20; i++) {
    await page.keyboard.press('Tab');
    reached.add(await page.evaluate(() => window.vornPlayer.film.shadowRoot.activeElement?.id ?? ''));
  }
  for (const id of ['play', 'seek', 'loop', 'mute', 'volume', 'speed', 'fit', 'fullscreen']) {
    assert.ok(reached.has(id), `Tab reaches #${id} (reached ${[...reached]})`);
  }
  // A focused button takes Space itself, once.
  await page.focus('#play');
  await page.keyboard.press('Space');
  assert.equal(await page.evaluate(() => window.vornPlayer.film.playing), true);
  await pause(page);
  // A click on the picture plays and pauses.
  await page.click('#screen');
  assert.equal(await page.evaluate(() => window.vornPlayer.film.playing), true);
  await page.click('#screen');
  assert.equal(await page.evaluate(() => window.vornPlayer.film.playing), false);
  // A speed set from script that the menu lacks is shown there too.
  await page.evaluate(() => { window.vornPlayer.film.speed = 1.1; });
  assert.equal(await page.$eval('#speed', (menu) => menu.selectedOptions[0].textContent), '1.1×');
  await page.evaluate(() => window.vornPlayer.film.seek(9));
  assert.equal(await page.textContent('#position'), `10 / ${soundFilm.frameCount}`);
  const clock = (ms) => `0:${String(Math.floor(ms / 1000)).padStart(2, '0')}.${Math.floor(ms / 100) % 10}`;
  assert.equal(await page.textContent('#time'),
    `${clock(9 * soundFilm.periodMs)} / ${clock(soundFilm.frameCount * soundFilm.periodMs)}`);
});

await test('films fit the window: whole multiples when small, scaled down smoothly when large, 1:1 and full screen', async (page) => {
  // Small: the largest whole multiple that fits, pixels exact.
  await openFilm(page, soundFilm.file);
  await pause(page);
  let place = await canvasPlace(page);
  const most = Math.floor(Math.min(place.box.width / soundFilm.displayWidth, place.box.height / soundFilm.displayHeight));
  assert.equal(place.scale, most, `scale ${place.scale} in a box of ${place.box.width} x ${place.box.height}`);
  assertWhollyVisible(place, 'small film');
  assert.equal(await canvasDifference(page, soundFilm, 0), null);

  // Large: wholly visible, aspect kept, filling the box one way.
  await openFilm(page, expected.large.file);
  await pause(page);
  place = await canvasPlace(page);
  assertWhollyVisible(place, 'large film');
  assert.ok(place.scale < 1, `scale ${place.scale}`);
  const aspect = expected.large.displayWidth / expected.large.displayHeight;
  assert.ok(Math.abs(place.canvas.width / place.canvas.height - aspect) < 0.01, 'the aspect ratio is kept');
  assert.ok(place.box.width - place.canvas.width < 2 || place.box.height - place.canvas.height < 2,
    `the canvas ${place.canvas.width} x ${place.canvas.height} fills its box ${place.box.width} x ${place.box.height}`);
  await page.screenshot({ path: join(artefacts, 'large-fitted.png') });

  // 1:1 shows every film pixel.
  await page.click('#fit');
  assert.equal(await page.textContent('#fit'), '1:1');
  place = await canvasPlace(page);
  assert.deepEqual(place.pixels, [expected.large.displayWidth, expected.large.displayHeight]);
  await page.click('#fit');
  assert.equal(await page.textContent('#fit'), 'Fit');

  // Full screen (F) fits the screen.
  await page.keyboard.press('KeyF');
  await page.waitForFunction(() => document.fullscreenElement === window.vornPlayer.film, null, WAIT);
  await page.waitForFunction(() => {
    const film = window.vornPlayer.film;
    const box = film.shadowRoot.querySelector('.screen').getBoundingClientRect();
    const canvas = film.shadowRoot.getElementById('screen').getBoundingClientRect();
    return box.width >= window.innerWidth - 1 && (box.width - canvas.width < 2 || box.height - canvas.height < 2);
  }, null, WAIT);
  place = await canvasPlace(page);
  assertWhollyVisible(place, 'full screen');
  assert.equal(await page.textContent('#fullscreen'), 'Exit full screen');
  await page.screenshot({ path: join(artefacts, 'fullscreen.png') });
  await page.keyboard.press('KeyF');
  await page.waitForFunction(() => document.fullscreenElement === null, null, WAIT);
}, { viewport: { width: 1280, height: 800 } });

await test('at two device pixels per CSS pixel, films fit in whole multiples of device pixels', async (page) => {
  await openFilm(page, soundFilm.file);
  await pause(page);
  const place = await canvasPlace(page);
  const most = Math.floor(Math.min((2 * place.box.width) / soundFilm.displayWidth, (2 * place.box.height) / soundFilm.displayHeight));
  assert.equal(place.scale, most, `scale ${place.scale} in a box of ${place.box.width} x ${place.box.height} CSS pixels`);
  assert.deepEqual(place.pixels, [soundFilm.displayWidth * most, soundFilm.displayHeight * most]);
  assert.equal(place.canvas.width, (soundFilm.displayWidth * most) / 2, 'the canvas is as wide in CSS pixels');
  assertWhollyVisible(place, 'small film');
  assert.equal(await canvasDifference(page, soundFilm, 0), null);
  await page.click('#fit');
  assert.deepEqual((await canvasPlace(page)).pixels, [soundFilm.displayWidth, soundFilm.displayHeight], '1:1 in device pixels');
}, { pixelRatio: 2 });

for (const refused of expected.refused) {
  await test(`a refused file (${refused.name}) says why`, async (page) => {
    await openFilm(page, refused.file);
    await page.waitForSelector('#message', { state: 'visible', ...WAIT });
    const message = await page.textContent('#message');
    const kind = refused.reason.endsWith(', not a film') ? refused.reason.slice(0, -', not a film'.length) : null;
    if (kind) {
      // Another kind of file: what it is and how to make a film of it.
      assert.ok(message.startsWith(`This is ${kind}, not a film. `), message);
      assert.match(message, /vornfilm make -o /);
    } else {
      assert.ok(message.startsWith(`This film cannot be played: ${refused.reason}`), message);
    }
    assert.ok((await page.textContent('[data-field="reason"]')).startsWith(refused.reason));
    assert.equal(await page.isVisible('#screen'), false);
    assert.equal(await page.isDisabled('#play'), true);
    if (refused.name === 'gif picture') await page.screenshot({ path: join(artefacts, 'refused-gif.png') });
    // A good film afterwards plays again.
    await openFilm(page, soundFilm.file);
    assert.equal(await page.isVisible('#message'), false);
    assert.equal(await page.isVisible('#screen'), true);
  });
}

await test('the command to make a film quotes a file name for the shell', async (page) => {
  const gif = expected.refused.find((r) => r.name === 'gif picture');
  const cases = [
    { name: "my cat's; $(id).gif", command: "vornfilm make -o 'my cat'\\''s; $(id).film' --gif 'my cat'\\''s; $(id).gif'" },
    { name: '-rf.gif', command: 'vornfilm make -o ./-rf.film --gif ./-rf.gif' },
    { name: 'plain.gif', command: 'vornfilm make -o plain.film --gif plain.gif' },
  ];
  for (const c of cases) {
    await page.setInputFiles('#file-input', { name: c.name, mimeType: 'image/gif', buffer: readFileSync(join(filmDir, gif.file)) });
    await page.waitForFunction((name) => document.getElementById('film-name').textContent === name, c.name, WAIT);
    assert.equal(await page.textContent('#message code'), c.command);
  }
});

await test('the current frame exports as a PNG at display size', async (page) => {
  const film = expected.films.find((f) => f.name.includes('doubled'));
  await openFilm(page, film.file);
  await pause(page);
  await page.keyboard.press('Home');
  await page.keyboard.press('ArrowRight');
  const [download] = await Promise.all([page.waitForEvent('download', WAIT), page.click('#export')]);
  const base = film.file.replace(/\.film$/, '');
  assert.equal(download.suggestedFilename(), `${base}-frame0002.png`);
  const path = join(artefacts, download.suggestedFilename());
  await download.saveAs(path);
  const png = readFileSync(path);
  assert.equal(png.subarray(1, 4).toString('latin1'), 'PNG');
  assert.equal(png.readUInt32BE(16), film.displayWidth);
  assert.equal(png.readUInt32BE(20), film.displayHeight);
  // The PNG holds the frame's pixels: decoded by the browser and compared.
  const difference = await page.evaluate(async ({ bytes, picture }) => {
    const bitmap = await createImageBitmap(new Blob([new Uint8Array(bytes)], { type: 'image/png' }));
    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
    const context = canvas.getContext('2d');
    context.drawImage(bitmap, 0, 0);
    const data = context.getImageData(0, 0, bitmap.width, bitmap.height).data;
    for (let i = 0; i < bitmap.width * bitmap.height; i++) {
      for (let c = 0; c < 3; c++) if (data[4 * i + c] !== picture[3 * i + c]) return `pixel ${i}`;
    }
    return null;
  }, { bytes: Array.from(png), picture: film.pictures[1] });
  assert.equal(difference, null);
  await page.screenshot({ path: join(artefacts, 'player.png') });
});

// A plain page of another site (not isolated) with two films and a refused
// file, through the element alone.
const embedPage = `<!doctype html><html lang="en"><head><meta charset="utf-8"><title>films</title>
<link rel="icon" href="favicon.svg"><script type="module" src="vorn-film.js"></script></head><body>
<vorn-film id="one" src="films/${soundFilm.file}" controls autoplay loop style="width:320px"></vorn-film>
<vorn-film id="two" src="films/${expected.films[1].file}" controls style="width:320px"></vorn-film>
<vorn-film id="bad" src="films/${expected.refused[0].file}"></vorn-film>
</body></html>`;

await test('the element on a plain page plays two films, with its API and events', async (page) => {
  const two = expected.films[1];
  await page.waitForFunction(() => ['one', 'two', 'bad'].every((id) => document.getElementById(id).info), null, WAIT);
  // "one" autoplays; "two" waits for play().
  await page.waitForFunction(() => document.getElementById('one').frame >= 2, null, WAIT);
  assert.equal(await page.evaluate(() => document.getElementById('two').playing), false);
  const events = await page.evaluate(async () => {
    const film = document.getElementById('two');
    const seen = [];
    for (const type of ['play', 'pause', 'frame', 'volumechange']) {
      film.addEventListener(type, (event) => seen.push(type === 'frame' ? `frame ${event.detail.frame}` : type));
    }
    film.play();
    await new Promise((done) => {
      film.addEventListener('frame', function next(event) {
        if (event.detail.frame >= 2) { film.removeEventListener('frame', next); done(); }
      });
    });
    film.pause();
    film.seek(1);
    film.volume = 0.3;
    return { seen, frame: film.frame, volume: film.volume, frameCount: film.frameCount };
  });
  assert.deepEqual(events.seen.slice(0, 3), ['play', 'frame 1', 'frame 2']);
  assert.deepEqual(events.seen.slice(-3), ['pause', 'frame 1', 'volumechange']);
  assert.equal(events.frame, 1);
  assert.equal(events.volume, 0.3);
  assert.equal(events.frameCount, two.frameCount);
  assert.equal(await canvasDifference(page, two, 1, '#two'), null);
  assert.equal(await page.evaluate(() => document.getElementById('one').playing), true, 'the first plays on');
  assert.equal(await page.evaluate(() => document.getElementById('one').sound.transport), 'posted');
  // The refused file: an error event (already past) left its message and reason.
  const bad = await page.evaluate(() => {
    const film = document.getElementById('bad');
    return { message: film.shadowRoot.getElementById('message').textContent, reason: film.info.reason };
  });
  assert.equal(bad.reason, expected.refused[0].reason);
  assert.equal(bad.message, `This film cannot be played: ${expected.refused[0].reason}`);
  const error = await page.evaluate(() => new Promise((done) => {
    const film = document.getElementById('bad');
    film.addEventListener('error', (event) => done(event.detail.message));
    film.setAttribute('src', 'films/not-a-film.film');
  }));
  assert.match(error, /^This film cannot be played: /);
  await page.screenshot({ path: join(artefacts, 'embedded.png') });
  // Taken off the page a film stops and lets its sound go; put back, it plays again.
  const back = await page.evaluate(async () => {
    const film = document.getElementById('one');
    film.remove();
    const removed = { playing: film.playing, sound: film.sound };
    document.body.append(film);
    await new Promise((done) => setTimeout(done, 100));
    const from = film.frame;
    film.play();
    await new Promise((done) => setTimeout(done, 500));
    return { removed, moved: film.frame !== from, transport: film.sound && film.sound.transport };
  });
  assert.deepEqual(back, { removed: { playing: false, sound: null }, moved: true, transport: 'posted' });
  // An element made from script plays like one written in the page.
  const made = await page.evaluate(async (file) => {
    const film = document.createElement('vorn-film');
    film.controls = true;
    film.autoplay = true;
    film.src = `films/${file}`;
    document.body.append(film);
    await film.ready;
    await new Promise((done) => setTimeout(done, 400));
    return {
      frame: film.frame, frames: film.frameCount, tabIndex: film.tabIndex,
      attributes: ['controls', 'autoplay', 'src'].map((name) => film.getAttribute(name)),
    };
  }, soundFilm.file);
  assert.ok(made.frame >= 1 && made.frames === soundFilm.frameCount && made.tabIndex === 0, JSON.stringify(made));
  assert.deepEqual(made.attributes, ['', '', `films/${soundFilm.file}`]);
  // A src that does not load replaces the film before: nothing plays on unseen.
  const gone = await page.evaluate(() => new Promise((done) => {
    const film = document.getElementById('one');
    film.addEventListener('error', (event) => {
      film.play();
      done({ message: event.detail.message, playing: film.playing, frames: film.frameCount });
    }, { once: true });
    film.setAttribute('src', 'films/missing.film');
  }));
  assert.deepEqual(gone, { message: 'missing.film did not load (HTTP 404).', playing: false, frames: 0 });
}, {
  allowed: [/HTTP 404 for .*missing\.film$/, /^console error: Failed to load resource: .* 404/],
  ready: false,
  path: 'embed.html',
  before: async (page) => {
    await page.route('**/embed.html', (route) => route.fulfill({ contentType: 'text/html', body: embedPage }));
    await page.route('**/films/*', (route) => {
      const file = join(filmDir, new URL(route.request().url()).pathname.split('/').pop());
      if (!existsSync(file)) return route.fulfill({ status: 404, body: 'not found' });
      return route.fulfill({ contentType: 'application/octet-stream', body: readFileSync(file) });
    });
  },
});

await test('the example page of the built element plays both its films', async (page) => {
  await page.waitForFunction(() => [...document.querySelectorAll('vorn-film')].every((film) => film.frameCount > 0), null, WAIT);
  await page.evaluate(() => document.querySelectorAll('vorn-film')[1].play());
  await page.waitForFunction(() => [...document.querySelectorAll('vorn-film')].every((film) => film.frame >= 3), null, WAIT);
  await page.screenshot({ path: join(artefacts, 'example.png') });
}, { ready: false, path: 'example.html' });

// Last, on a server of its own, which it stops.
{
  const own = await serve(dist, 0);
  const context = await browser.newContext();
  const page = await context.newPage();
  const problems = [];
  page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
  page.on('console', (message) => {
    if (['error', 'warning'].includes(message.type())) problems.push(`console ${message.type()}: ${message.text()}`);
  });
  let passed = false;
  try {
    await page.goto(address(own));
    await pageReady(page);
    await within(page.evaluate(() => navigator.serviceWorker.ready.then(() => true)), 'no service worker');
    // The worker controls the page once it has claimed it.
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, WAIT);
    own.closeAllConnections();
    await new Promise((done) => own.close(done));
    await page.reload();
    await pageReady(page);
    assert.equal(await page.textContent('#film-name'), 'demo.film');
    await page.waitForFunction(() => window.vornPlayer.framesShown >= 3, null, WAIT);
    await openFilm(page, soundFilm.file);
    assert.equal(await page.textContent('[data-field="frameCount"]'), String(soundFilm.frameCount));
    assert.deepEqual(problems, [], 'problems in the page');
    passed = true;
    console.log('ok   once loaded, the page plays with its server gone');
  } catch (error) {
    console.log(`FAIL once loaded, the page plays with its server gone\n     ${error.stack || error}`);
  } finally {
    results.push(passed);
    await context.close();
  }
}

await isolatedServer.close();
await plainServer.close();
await browser.close();
const passed = results.filter(Boolean).length;
const failed = results.length - passed;
writeFileSync(join(artefacts, 'counts'), `${passed} ${failed}\n`);
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 && results.length > 0 ? 0 : 1);
