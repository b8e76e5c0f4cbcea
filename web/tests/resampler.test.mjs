// The page's resampler alone, under node: spans of any size give the
// samples that plain linear interpolation of the whole stream gives, two
// input samples behind, and each marked input sample is placed at the first
// output sample that plays it.
//   node --test web/tests/resampler.test.mjs
import assert from 'node:assert/strict';
import test from 'node:test';
import { Resampler } from '../page/audio.js';

// A stereo stream whose channels differ, as 16-bit samples.
function stream(length) {
  const samples = new Int16Array(2 * length);
  for (let i = 0; i < length; i++) {
    samples[2 * i] = Math.round(12000 * Math.sin(i / 3));
    samples[2 * i + 1] = ((i * 977) % 20000) - 10000;
  }
  return samples;
}

// Input sample t (fractional, -2 before the first) by plain linear
// interpolation; before the stream there is silence.
function plain(samples, t, channel) {
  const at = (i) => (i < 0 ? 0 : samples[2 * i + channel] / 32768);
  const i = Math.floor(t), f = t - i;
  return at(i) * (1 - f) + at(i + 1) * f;
}

for (const ratio of [0.75, 1.5, 1]) {
  test(`at ${ratio}x, spans of any size make one plain interpolation`, () => {
    const samples = stream(4000);
    const resampler = new Resampler();
    let inputAt = 0, outputAt = 0;
    for (const count of [5, 128, 1, 77, 300, 128, 2, 999]) {
      const inputs = resampler.inputFor(count, ratio);
      const input = samples.subarray(2 * inputAt, 2 * (inputAt + inputs));
      assert.equal(input.length, 2 * inputs, 'the test stream is long enough');
      const out = new Float32Array(2 * count);
      const marks = [0, Math.floor(inputs / 2), inputs - 1].filter((m) => m >= 0);
      const placed = resampler.run(input, count, ratio, out, marks);
      for (let o = 0; o < count; o++) {
        const t = (outputAt + o) * ratio - 2;
        for (let c = 0; c < 2; c++)
          assert.ok(Math.abs(out[2 * o + c] - Math.fround(plain(samples, t, c))) < 1e-6,
            `output ${outputAt + o}, channel ${c}: ${out[2 * o + c]} for ${plain(samples, t, c)}`);
      }
      marks.forEach((mark, k) => {
        // The first output of the span whose time reaches the marked input.
        let first = 0;
        while (first < count && (outputAt + first) * ratio - 2 < inputAt + mark) first++;
        assert.equal(placed[k], first, `input ${inputAt + mark} in a span of ${count}`);
      });
      inputAt += inputs;
      outputAt += count;
    }
  });
}
