// encode() writes files that decode back to the image, at every depth and in
// both generations, that libX11 reads back to the same pixels, and that say
// what they are in their headers; images it cannot write are refused with
// the reason.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { before, test } from 'node:test';

import { decode, encode, holdings, info } from '../dist/index.js';
import { colourCount, meanChannelError, photo } from './photos.js';
import { firstDifference, oracleTool, readExpected, warmHoldings } from './support.js';

// An image of `width` x `height` using the colours of `palette` (RGB
// triples) in a pattern that puts every colour next to every other.
function patterned(width, height, palette) {
    const data = new Uint8ClampedArray(width * height * 4);
    for (let i = 0; i < width * height; i++) {
        const [r, g, b] = palette[(i * 7 + Math.floor(i / width)) % palette.length];
        data.set([r, g, b, 255], i * 4);
    }
    return { width, height, data };
}

// `count` different colours.
function colours(count) {
    return Array.from({ length: count }, (_, i) => [i % 256, (Math.floor(i / 256) * 41) % 256, (i * 97) % 256]);
}

// Odd widths, so that rows end inside a byte and the padding shows.
const black = [0, 0, 0];
const white = [255, 255, 255];
const images = {
    'two colours': patterned(37, 5, [black, white]),
    'sixteen colours': patterned(29, 7, colours(16)),
    '256 colours': patterned(67, 9, colours(256)),
    'every colour different': patterned(101, 13, colours(101 * 13)),
};

// Which images each depth holds exactly; black and white for 1 bit.
const exact = [
    { depth: 1, images: ['two colours'] },
    { depth: 4, images: ['two colours', 'sixteen colours'] },
    { depth: 8, images: ['two colours', 'sixteen colours', '256 colours'] },
    { depth: 32, images: Object.keys(images) },
];

let baseline;
before(async () => {
    baseline = await warmHoldings();
});

for (const { depth, images: names } of exact) {
    for (const generation of ['X11', 'X10']) {
        // X10 files stop at 8 bits a pixel.
        if (generation === 'X10' && depth === 32) {
            continue;
        }
        for (const name of names) {
            test(`${name} at ${depth} bits, ${generation}: decodes back to the image`, async () => {
                const file = await encode(images[name], { depth, generation });
                assert.ok(file instanceof Uint8Array);
                const described = await info(file);
                assert.equal(described.generation, generation);
                assert.equal(described.bitsPerPixel, depth);
                assert.equal(firstDifference(await decode(file), images[name]), null);
            });
        }
    }
}

test('X11 files are read back by libX11 to the same pixels', async () => {
    const dir = mkdtempSync(join(tmpdir(), 'xwd-encode-'));
    try {
        const written = [];
        for (const { depth, images: names } of exact) {
            for (const name of names) {
                const file = join(dir, `${depth}-${name.replaceAll(' ', '_')}.xwd`);
                writeFileSync(file, await encode(images[name], { depth }));
                written.push({ file, image: images[name] });
            }
        }
        execFileSync(oracleTool, [dir, ...written.map(({ file }) => file)]);
        for (const { file, image } of written) {
            assert.equal(firstDifference(readExpected(`${file}.rgba`), image), null, file);
        }
    } finally {
        rmSync(dir, { recursive: true, force: true });
    }
});

test('without a depth, the smallest of 1, 8 and 24 (32-bit pixels) that holds the image', async () => {
    const cases = [['two colours', 1], ['256 colours', 8], ['every colour different', 32]];
    for (const [name, bits] of cases) {
        const file = await encode(images[name]);
        assert.equal((await info(file)).bitsPerPixel, bits, name);
        assert.equal(firstDifference(await decode(file), images[name]), null, name);
    }
});

test('16 and 24 bits are written with 32-bit pixels, and alpha is dropped', async () => {
    const image = images['every colour different'];
    const translucent = { ...image, data: image.data.map((value, i) => (i % 4 === 3 ? 17 : value)) };
    for (const depth of [16, 24]) {
        const file = await encode(translucent, { depth });
        assert.equal((await info(file)).bitsPerPixel, 32);
        assert.equal(firstDifference(await decode(file), image), null);
    }
});

test('1 bit of a many-coloured image is black and white by luminance', async () => {
    const ramp = patterned(64, 4, Array.from({ length: 64 }, (_, i) => [i * 4, i * 4, i * 4]));
    const decoded = await decode(await encode(ramp, { depth: 1 }));
    const values = new Set(decoded.data.filter((_, i) => i % 4 !== 3));
    assert.deepEqual([...values].sort((a, b) => a - b), [0, 255]);
    // error diffusion keeps the average brightness of the ramp
    const mean = decoded.data.reduce((sum, v, i) => (i % 4 === 0 ? sum + v : sum), 0) / (64 * 4);
    assert.ok(Math.abs(mean - 126) < 16, `mean ${mean}`);
});

// Pictures of test/photos.js at 4 and 8 bits: a chosen palette, dithered
// or not, read back by libX11 with no more colours than asked for, and
// with at most 1.25 times the mean error per channel of xwdconv's
// (libimagequant, dithered) on the same picture, which is given here. The
// plasma and the gradients are where a palette learnt in one pass falls
// behind: a smooth picture shows every colour the palette lacks; the icons
// are where one learnt from a sample of the pixels does.
const paletteCases = [
    { name: 'portrait', size: [96, 72], native: { 8: 1.73, 4: 5.60 } },
    { name: 'plasma', size: [64, 64], native: { 8: 3.25, 4: 12.66 } },
    { name: 'desktop', size: [96, 72], native: { 8: 2.33, 4: 10.64 } },
    { name: 'glow', size: [320, 240], native: { 8: 0.053, 4: 2.82 } },
    { name: 'icons', size: [160, 120], native: { 8: 2.38, 4: 14.36 } },
];

for (const { name, size, native } of paletteCases) {
    test(`the ${name} at 4 and 8 bits gets at most 16 and 256 colours that libX11 reads, near xwdconv's error`, async () => {
        const dir = mkdtempSync(join(tmpdir(), 'xwd-quantise-'));
        try {
            const picture = photo(name, ...size);
            const written = [];
            for (const depth of [4, 8]) {
                for (const dither of [true, false]) {
                    const file = join(dir, `${depth}-${dither}.xwd`);
                    const bytes = await encode(picture, { depth, dither });
                    assert.equal((await info(bytes)).bitsPerPixel, depth);
                    writeFileSync(file, bytes);
                    written.push({ file, depth, dither, decoded: await decode(bytes) });
                }
            }
            execFileSync(oracleTool, [dir, ...written.map(({ file }) => file)]);
            for (const { file, depth, dither, decoded } of written) {
                const read = readExpected(`${file}.rgba`);
                assert.equal(firstDifference(read, decoded), null, file);
                assert.ok(colourCount(read) <= 1 << depth, `${colourCount(read)} colours at ${depth} bits`);
                assert.ok(colourCount(read) > (1 << depth) / 2, `${colourCount(read)} colours at ${depth} bits`);
                const error = meanChannelError(read, picture);
                assert.ok(error <= native[depth] * 1.25, `${file}: ${error} beside xwdconv's ${native[depth]}`);
                assert.equal(dither, !isNearestMapping(read, picture), `${file}: dithered ${dither}`);
            }
            assert.deepEqual(await holdings(), baseline);
        } finally {
            rmSync(dir, { recursive: true, force: true });
        }
    });
}

// Whether every pixel of `mapped` is the colour of its palette nearest to
// the source's pixel, as it is without dithering and is not with it.
function isNearestMapping(mapped, source) {
    const palette = new Map();
    for (let i = 0; i < mapped.data.length; i += 4) {
        palette.set((mapped.data[i] << 16) | (mapped.data[i + 1] << 8) | mapped.data[i + 2], mapped.data.subarray(i, i + 3));
    }
    const colours = [...palette.values()];
    for (let i = 0; i < source.data.length; i += 4) {
        const distance = (colour) => (colour[0] - source.data[i]) ** 2 + (colour[1] - source.data[i + 1]) ** 2 +
            (colour[2] - source.data[i + 2]) ** 2;
        const best = Math.min(...colours.map(distance));
        if (distance(mapped.data.subarray(i, i + 3)) > best) {
            return false;
        }
    }
    return true;
}

test('X10 files of a photograph at 8 bits, and the palette of an image just past 256 colours', async () => {
    const picture = photo('texture', 40, 30);
    const file = await encode(picture, { generation: 'X10' });
    assert.equal((await info(file)).bitsPerPixel, 8);
    assert.ok(colourCount(await decode(file)) <= 256);
    const decoded = await decode(await encode(patterned(29, 9, colours(257)), { depth: 8 }));
    assert.ok(colourCount(decoded) <= 256);
});

test('a quantiser option that is not true or false is refused', async () => {
    await assert.rejects(encode(images['two colours'], { depth: 8, dither: 'yes' }), TypeError);
});

test('impossible images and options are refused before the module is asked', async () => {
    const good = images['two colours'];
    const refusals = [
        [null, undefined, TypeError],
        [{ width: 0, height: 1, data: new Uint8Array(0) }, undefined, RangeError],
        [{ width: 2.5, height: 1, data: new Uint8Array(10) }, undefined, RangeError],
        [{ ...good, data: good.data.subarray(4) }, undefined, RangeError],
        [{ ...good, data: 'pixels' }, undefined, TypeError],
        [good, { depth: 7 }, RangeError],
        [good, { depth: '8' }, RangeError],
        [good, { generation: 'X12' }, RangeError],
    ];
    for (const [image, options, kind] of refusals) {
        await assert.rejects(encode(image, options), kind);
    }
});

test('encode() reports how far the palette and the mapping are, and a throwing reporter fails it cleanly', async () => {
    const picture = photo('landscape', 200, 150);
    const seen = [];
    const plain = await encode(picture, { depth: 8 });
    const reported = await encode(picture, { depth: 8, onProgress: (done, total, stage) => seen.push({ done, total, stage }) });
    assert.deepEqual(reported, plain);
    const stages = [...new Set(seen.map(({ stage }) => stage))];
    assert.deepEqual(stages, ['palette', 'mapping']);
    for (const stage of stages) {
        const reports = seen.filter((report) => report.stage === stage);
        assert.ok(reports.length >= 50 && reports.length <= 110, `${reports.length} ${stage} reports`);
        assert.ok(reports.every(({ done, total }, i) => done <= total && (i === 0 || done > reports[i - 1].done)), stage);
        assert.equal(reports.at(-1).done, reports.at(-1).total, stage);
    }
    // Saves that choose no palette have nothing to report.
    const few = [];
    await encode(picture, { depth: 24, onProgress: () => few.push(1) });
    assert.equal(few.length, 0);
    for (const dither of [true, false]) {
        await assert.rejects(encode(picture, { depth: 4, dither, onProgress: () => { throw new Error('stop'); } }), /^Error: stop$/);
    }
    await assert.rejects(encode(picture, { depth: 8, onProgress: 'often' }), TypeError);
    assert.deepEqual(await holdings(), baseline);
});
