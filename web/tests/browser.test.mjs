// The web player end to end in Debian's chromium, driven by playwright-core:
//   node web/tests/browser.test.mjs DIST TEST_FILMS ARTEFACTS
// DIST is the built page, TEST_FILMS the films written by make_films with
// their films.json, ARTEFACTS where the screenshot and exported PNG go.
// Prints one line per test and a closing "N passed, M failed".
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { chromium } from 'playwright-core';
import { serve } from '../serve.mjs';

const [dist, filmDir, artefacts] = process.argv.slice(2);
if (!artefacts) {
  console.error('usage: browser.test.mjs DIST TEST_FILMS ARTEFACTS');
  process.exit(2);
}
mkdirSync(artefacts, { recursive: true });
const expected = JSON.parse(readFileSync(join(filmDir, 'films.json'), 'utf8'));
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
  args: ['--disable-gpu', '--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--no-first-run', '--disable-dev-shm-usage', '--autoplay-policy=no-user-gesture-required'],
});
const server = await serve(dist, 0);
const url = `http://127.0.0.1:${server.address().port}/`;

const results = [];
async function test(name, body) {
  const page = await browser.newPage({ viewport: { width: 1100, height: 800 }, acceptDownloads: true });
  const problems = [];
  page.on('pageerror', (error) => problems.push(error.message));
  try {
    await page.goto(url);
    await pageReady(page);
    await body(page);
    assert.deepEqual(problems, [], 'errors in the page');
    results.push(true);
    console.log(`ok   ${name}`);
  } catch (error) {
    results.push(false);
    console.log(`FAIL ${name}\n     ${String(error.stack || error).split('\n').join('\n     ')}`);
  } finally {
    await page.close();
  }
}

async function openFilm(page, file) {
  await page.setInputFiles('#file-input', join(filmDir, file));
  await page.waitForFunction((name) => document.getElementById('film-name').textContent === name, file, WAIT);
}

async function pause(page) {
  if (await page.evaluate(() => window.vornPlayer.playing)) await page.keyboard.press('Space');
  await page.waitForFunction(() => !window.vornPlayer.playing, null, WAIT);
}

const shownFrame = (page) => page.evaluate(() => window.vornPlayer.shownFrame);

// Compares every canvas pixel with the display pixel of the expected picture
// that it enlarges; returns null or the first difference.
function canvasDifference(page, film, frame) {
  return page.evaluate(({ width, height, picture }) => {
    const canvas = document.getElementById('screen');
    const scale = canvas.width / width;
    if (!Number.isInteger(scale) || scale < 1 || canvas.height !== height * scale) {
      return `canvas ${canvas.width} x ${canvas.height} is no whole multiple of ${width} x ${height}`;
    }
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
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
  }, { width: film.displayWidth, height: film.displayHeight, picture: film.pictures[frame] });
}

await test('the demo film plays when no film is given', async (page) => {
  await page.waitForFunction(() => document.body.dataset.film === 'playing', null, WAIT);
  assert.equal(await page.textContent('#film-name'), 'demo.film');
  const frames = Number(await page.textContent('[data-field="frameCount"]'));
  assert.ok(frames > 10, `demo has ${frames} frames`);
  await page.waitForFunction(() => window.vornPlayer.framesShown >= 4 && window.vornPlayer.shownFrame >= 3, null, WAIT);
  await page.screenshot({ path: join(artefacts, 'demo.png') });
});

for (const film of expected.films) {
  await test(`a ${film.name} film shows its frames as made, stepping and seeking`, async (page) => {
    await openFilm(page, film.file);
    assert.equal(await page.textContent('[data-field="frameCount"]'), String(film.frameCount));
    assert.equal(await page.textContent('[data-field="bitsPerPixel"]'), `${film.bitsPerPixel} bits per pixel`);
    assert.equal(await page.textContent('[data-field="displaySize"]'), `${film.displayWidth} × ${film.displayHeight}`);
    await pause(page);
    await page.keyboard.press('Home');
    assert.equal(await shownFrame(page), 0);
    for (let frame = 0; frame < film.frameCount; frame++) {
      if (frame > 0) await page.keyboard.press('ArrowRight');
      assert.equal(await shownFrame(page), frame);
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

const soundFilm = expected.films.find((film) => film.name === 'soundtrack');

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

// Plays the sound film from frame 0 and returns the frames in the order shown.
async function playThrough(page) {
  await openFilm(page, soundFilm.file);
  await pause(page);
  await page.keyboard.press('Home');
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
  assert.equal(await shownFrame(page), soundFilm.frameCount - 1);
  assert.equal(await canvasDifference(page, soundFilm, soundFilm.frameCount - 1), null);
}

await test('play advances every frame in order, paced by the audio clock, with sound', async (page) => {
  await playThrough(page);
  assert.equal(await page.evaluate(() => window.vornPlayer.audioPacing), true, 'the audio clock paces the film');
  const peak = await page.evaluate(() => window.vornPlayer.audioPeak);
  assert.ok(peak > 0.1, `the soundtrack reached Web Audio (peak ${peak})`);
});

await test('with no audio running, play advances every frame by the wall clock', async (page) => {
  await page.evaluate(() => window.vornPlayer.audioContext.close()); // as where no audio can run
  await playThrough(page);
  assert.equal(await page.evaluate(() => window.vornPlayer.audioPacing), false);
});

await test('L loops the film back to its first frame', async (page) => {
  await openFilm(page, soundFilm.file);
  await page.keyboard.press('KeyL');
  assert.equal(await page.getAttribute('#loop', 'aria-pressed'), 'true');
  await page.waitForFunction((last) => window.vornPlayer.shownFrame === last, soundFilm.frameCount - 1, WAIT);
  await page.waitForFunction(() => window.vornPlayer.shownFrame < 3 && window.vornPlayer.playing, null, WAIT);
  await page.keyboard.press('KeyL');
  assert.equal(await page.getAttribute('#loop', 'aria-pressed'), 'false');
});

for (const refused of expected.refused) {
  await test(`a refused file (${refused.name}) shows the reason`, async (page) => {
    await openFilm(page, refused.file);
    await page.waitForSelector('#message', { state: 'visible', ...WAIT });
    assert.equal(await page.textContent('#message'), `This film cannot be played: ${refused.reason}`);
    assert.equal(await page.textContent('[data-field="reason"]'), refused.reason);
    assert.equal(await page.isVisible('#screen'), false);
    assert.equal(await page.isDisabled('#play'), true);
    // A good film afterwards plays again.
    await openFilm(page, soundFilm.file);
    assert.equal(await page.isVisible('#message'), false);
    assert.equal(await page.isVisible('#screen'), true);
  });
}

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

// Last, on a server of its own, which it stops.
{
  const own = await serve(dist, 0);
  const ownUrl = `http://127.0.0.1:${own.address().port}/`;
  const context = await browser.newContext();
  const page = await context.newPage();
  let passed = false;
  try {
    await page.goto(ownUrl);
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
    passed = true;
    console.log('ok   once loaded, the page plays with its server gone');
  } catch (error) {
    console.log(`FAIL once loaded, the page plays with its server gone\n     ${error.stack || error}`);
  } finally {
    results.push(passed);
    await context.close();
  }
}

await server.close();
await browser.close();
const passed = results.filter(Boolean).length;
const failed = results.length - passed;
writeFileSync(join(artefacts, 'counts'), `${passed} ${failed}\n`);
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 && results.length > 0 ? 0 : 1);
