// The npm package as a web developer meets it:
//   node web/tests/npm_package.test.mjs TARBALL TEST_FILMS SCRATCH
// installs the tarball into a new project in SCRATCH beside esbuild and
// TypeScript from npm, type-checks a page's script against the package's
// declarations, bundles it with esbuild and plays a film of TEST_FILMS
// (made by make_films, with its films.json) in Debian's chromium.
// Prints one line per test and a closing "N passed, M failed"; the counts
// also go to SCRATCH/counts.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join, resolve } from 'node:path';
import { chromium } from 'playwright-core';
import { serve } from '../serve.mjs';

const [tarball, filmDir, scratchArg] = process.argv.slice(2);
if (!scratchArg) {
  console.error('usage: npm_package.test.mjs TARBALL TEST_FILMS SCRATCH');
  process.exit(2);
}
const scratch = resolve(scratchArg);
const WAIT = 15000;
const ESBUILD = 'esbuild@0.28.2';
const TYPESCRIPT = 'typescript@5.9.3';

setTimeout(() => {
  console.log('FAIL the package tests did not finish');
  process.exit(1);
}, 5 * 60 * 1000).unref();

const results = [];
async function test(name, body) {
  try {
    await body();
    results.push(true);
    console.log(`ok   ${name}`);
  } catch (error) {
    results.push(false);
    console.log(`FAIL ${name}\n     ${String(error.stack || error).split('\n').join('\n     ')}`);
  }
}

const run = (command, args) => execFileSync(command, args, { cwd: scratch, encoding: 'utf8', stdio: 'pipe' });
const installed = join(scratch, 'node_modules', 'vorn-film');
const version = readFileSync(new URL('../../CMakeLists.txt', import.meta.url), 'utf8')
  .match(/^project\(vornfilm VERSION (\d+\.\d+\.\d+)/m)[1];
const expected = JSON.parse(readFileSync(join(filmDir, 'films.json'), 'utf8'));
const film = expected.films.find((f) => f.name === 'soundtrack');

// A page's script: what it does with the element, and what the declarations
// must refuse (each @ts-expect-error fails the check when nothing is refused).
const PAGE = `
import { VornFilmElement, type VornFilmErrorDetail, type VornFilmInfo } from 'vorn-film';

const film = document.querySelector('vorn-film');
if (!film) throw new Error('no <vorn-film> on the page');
const seen: { load: VornFilmInfo | null; frames: number[]; ended: boolean; errors: VornFilmErrorDetail[] } =
  { load: null, frames: [], ended: false, errors: [] };
film.addEventListener('load', (event) => { seen.load = event.detail; });
film.addEventListener('frame', (event) => { seen.frames.push(event.detail.frame); });
film.addEventListener('ended', () => { seen.ended = true; });
film.addEventListener('error', (event) => { seen.errors.push(event.detail); });
const spare: VornFilmElement = document.createElement('vorn-film');
spare.fit = '1:1';
const frames: number = spare.frameCount + film.frame;
const png: Promise<Blob | null> = film.toBlob();
// Never called: only checked.
export function refused(other: VornFilmElement) {
  // @ts-expect-error fit is 'fit' or '1:1'
  other.fit = 'wide';
  // @ts-expect-error frameCount is read only
  other.frameCount = 3;
  // @ts-expect-error open takes the film's bytes
  other.open('x.film');
  // @ts-expect-error a frame event says which frame, nothing else
  other.addEventListener('frame', (event) => event.detail.name);
}
Object.assign(window, { film, seen, VornFilmElement, checked: [frames, png] });
`;

rmSync(scratch, { recursive: true, force: true });
mkdirSync(join(scratch, 'site'), { recursive: true });
writeFileSync(join(scratch, 'package.json'), JSON.stringify({ name: 'scratch', private: true, type: 'module' }));
writeFileSync(join(scratch, 'page.ts'), PAGE);

await test('the tarball installs from npm with the module, its WebAssembly, declarations, README and licence', () => {
  run('npm', ['install', '--no-audit', '--no-fund', '--loglevel=error', resolve(tarball), ESBUILD, TYPESCRIPT]);
  const manifest = JSON.parse(readFileSync(join(installed, 'package.json'), 'utf8'));
  assert.equal(manifest.name, 'vorn-film');
  assert.equal(manifest.version, version, 'the project version');
  assert.equal(manifest.exports['.'].types, './vorn-film.d.ts');
  for (const file of ['vorn-film.js', 'vorn-film.wasm', 'vorn-film.d.ts', 'README.md', 'LICENSE'])
    assert.ok(existsSync(join(installed, file)), file);
  const wasm = readFileSync(join(installed, 'vorn-film.wasm'));
  assert.deepEqual([...wasm.subarray(0, 4)], [0, 0x61, 0x73, 0x6d], 'a WebAssembly module');
});

await test('the declarations type a page that uses the element, and refuse what it does not take', () => {
  try {
    run(join('node_modules', '.bin', 'tsc'), ['--noEmit', '--strict', '--target', 'es2022', '--module', 'esnext',
      '--moduleResolution', 'bundler', '--lib', 'es2022,dom', 'page.ts']);
  } catch (error) {
    assert.fail(`tsc: ${error.stdout}${error.stderr}`);
  }
});

// The members the declarations give the element, read by TypeScript itself.
function declaredMembers() {
  const ts = createRequire(join(scratch, 'package.json'))('typescript');
  const text = readFileSync(join(installed, 'vorn-film.d.ts'), 'utf8');
  const source = ts.createSourceFile('vorn-film.d.ts', text, ts.ScriptTarget.Latest, true);
  const element = source.statements.find((s) => ts.isClassDeclaration(s) && s.name?.text === 'VornFilmElement');
  return [...new Set(element.members.filter((m) => m.name).map((m) => m.name.text))];
}

function chromiumPath() {
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();
    } catch { /* next */ }
  }
  throw new Error('no chromium on PATH');
}

// The picture of a PNG blob at display size, as RGB, in the page.
const PICTURE_OF = `async (blob) => {
  const bitmap = await createImageBitmap(blob);
  const canvas = new OffscreenCanvas(bitmap.width, bitmap.height).getContext('2d');
  canvas.drawImage(bitmap, 0, 0);
  const rgba = canvas.getImageData(0, 0, bitmap.width, bitmap.height).data;
  return { width: bitmap.width, height: bitmap.height, rgb: Array.from(rgba).filter((_, i) => i % 4 !== 3) };
}`;

await test('a page bundled by esbuild plays a film: every declared member there, its frames and sound', async () => {
  run(join('node_modules', '.bin', 'esbuild'), ['page.ts', '--bundle', '--format=esm', '--log-level=error',
    '--outfile=site/page.js']);
  copyFileSync(join(installed, 'vorn-film.wasm'), join(scratch, 'site', 'vorn-film.wasm'));
  copyFileSync(join(filmDir, film.file), join(scratch, 'site', 'film.film'));
  writeFileSync(join(scratch, 'site', 'index.html'), '<!doctype html><title>film</title><link rel="icon" href="data:,">' +
    '<vorn-film src="film.film" controls></vorn-film><script type="module" src="page.js"></script>');
  const server = await serve(join(scratch, 'site'), 0);
  const browser = await chromium.launch({
    executablePath: chromiumPath(),
    chromiumSandbox: process.getuid() !== 0, // root cannot run it sandboxed
    args: ['--disable-gpu', '--disable-background-networking', '--disable-component-update', '--disable-sync',
      '--no-first-run', '--disable-dev-shm-usage', '--autoplay-policy=no-user-gesture-required'],
  });
  try {
    const page = await browser.newPage();
    const problems = [];
    page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
    page.on('console', (m) => ['error', 'warning'].includes(m.type()) && problems.push(`console: ${m.text()}`));
    page.on('response', (r) => r.status() >= 400 && problems.push(`HTTP ${r.status()} for ${r.url()}`));
    await page.goto(`http://127.0.0.1:${server.address().port}/`);
    await page.waitForFunction(() => window.seen && (window.seen.load || window.seen.errors.length), null,
      { timeout: WAIT }).catch((error) => assert.fail(`${error.message}; ${problems.join('; ')}`));
    assert.deepEqual(await page.evaluate(() => window.seen.errors), []);
    assert.equal(await page.evaluate(() => window.seen.load.frameCount), film.frameCount);
    assert.deepEqual(await page.evaluate((names) => names.filter((n) => !(n in window.film)), declaredMembers()),
      [], 'declared but not on the element');
    assert.ok(await page.evaluate(() => window.film instanceof window.VornFilmElement));

    const shown = (frame) => page.evaluate(`window.film.toBlob().then(${PICTURE_OF})`).then((picture) => {
      assert.equal(picture.width, film.displayWidth);
      assert.equal(picture.height, film.displayHeight);
      assert.deepEqual(picture.rgb, film.pictures[frame], `frame ${frame}`);
    });
    await shown(0);
    await page.evaluate(() => window.film.play());
    await page.waitForFunction(() => window.seen.ended, null, { timeout: WAIT });
    const frames = await page.evaluate(() => window.seen.frames);
    assert.equal(frames.at(-1), film.frameCount - 1, 'played to the last frame');
    assert.ok(frames.every((f, i) => i === 0 || f > frames[i - 1]), `frames in order: ${frames}`);
    assert.equal(await page.evaluate(() => window.film.pacing), 'audio', 'paced by its sound');
    await shown(film.frameCount - 1);
    assert.deepEqual(problems, [], 'problems in the page');
  } finally {
    await browser.close();
    await server.close();
  }
});

const passed = results.filter(Boolean).length;
const failed = results.length - passed;
writeFileSync(join(scratch, 'counts'), `${passed} ${failed}\n`);
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
