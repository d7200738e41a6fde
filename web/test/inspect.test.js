// inspect() reads what each file stores: the value at every pixel of every
// fixture is the one XGetPixel reads, a mapped value's colour-map entry is
// the colour decode() gives, masked values split into the channels the
// masks say; X10 files written here read back their indices; files it
// cannot read are refused with the reason.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { before, test } from 'node:test';

import { decode, encode, holdings, inspect } from '../dist/index.js';
import { expectedDir, fixtureNames, readFixture, warmHoldings } from './support.js';

let baseline;
before(async () => {
    baseline = await warmHoldings();
});

function expectedValues(name) {
    const bytes = readFileSync(join(expectedDir, `${name}.values`));
    const words = new Uint32Array(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.length));
    return { width: words[0], height: words[1], values: words.subarray(2) };
}

function firstWrongValue(inspected, want) {
    for (let y = 0; y < want.height; y++) {
        for (let x = 0; x < want.width; x++) {
            const got = inspected.pixelAt(x, y).value;
            if (got !== want.values[y * want.width + x]) {
                return `(${x}, ${y}): ${got}, libX11 reads ${want.values[y * want.width + x]}`;
            }
        }
    }
    return null;
}

test('every fixture: the stored value at every pixel is what libX11 reads', async () => {
    for (const name of fixtureNames()) {
        const inspected = await inspect(readFixture(name));
        const want = expectedValues(name);
        assert.equal(inspected.info.width, want.width, name);
        assert.equal(firstWrongValue(inspected, want), null, name);
    }
});

test('a mapped value indexes the entry whose colour decode() shows; masks split the rest', async () => {
    for (const name of fixtureNames()) {
        const bytes = readFixture(name);
        const inspected = await inspect(bytes);
        const image = await decode(bytes);
        for (const [x, y] of [[0, 0], [image.width - 1, image.height - 1], [image.width >> 1, image.height >> 1]]) {
            const probe = inspected.pixelAt(x, y);
            const at = (y * image.width + x) * 4;
            if (probe.entry) {
                const shown = Array.from(image.data.subarray(at, at + 3));
                assert.deepEqual([probe.entry.red >> 8, probe.entry.green >> 8, probe.entry.blue >> 8], shown, `${name} (${x}, ${y})`);
                assert.equal(probe.entry.index, probe.value);
            } else if (probe.channels) {
                const { masks, channels } = probe;
                const joined = ['red', 'green', 'blue'].reduce((sum, channel) => {
                    let shift = 0;
                    while (masks[channel] && ((masks[channel] >>> shift) & 1) === 0) {
                        shift++;
                    }
                    return sum + channels[channel] * 2 ** shift;
                }, 0);
                const maskAll = (masks.red | masks.green | masks.blue) >>> 0;
                assert.equal(joined, (probe.value & maskAll) >>> 0, name);
            }
        }
    }
});

test('DirectColor with a map: each channel indexes the map entry that gives its colour', async () => {
    const bytes = readFixture('xvfb_directcolor.xwd');
    const inspected = await inspect(bytes);
    const image = await decode(bytes);
    const probe = inspected.pixelAt(3, 2);
    const at = (2 * image.width + 3) * 4;
    assert.equal(probe.channelEntries.red.index, probe.channels.red);
    assert.deepEqual([probe.channelEntries.red.red >> 8, probe.channelEntries.green.green >> 8,
        probe.channelEntries.blue.blue >> 8], Array.from(image.data.subarray(at, at + 3)));
});

test('X10 files read back the indices they were written with, in Z and as bit planes', async () => {
    const width = 37;
    const height = 5;
    const data = new Uint8ClampedArray(width * height * 4);
    for (let i = 0; i < width * height; i++) {
        const colour = (i * 7 + Math.floor(i / width)) % 13;
        data.set([colour * 19, 255 - colour * 11, colour * 5, 255], i * 4);
    }
    for (const depth of [1, 4, 8]) {
        const image = depth === 1 ? { width, height, data: data.map((v, i) => (i % 4 === 3 ? 255 : (i >> 2) % 3 ? 0 : 255)) } : { width, height, data };
        const file = await encode(image, { depth, generation: 'X10' });
        const inspected = await inspect(file);
        const decoded = await decode(file);
        for (let y = 0; y < height; y++) {
            for (let x = 0; x < width; x++) {
                const { entry } = inspected.pixelAt(x, y);
                const at = (y * width + x) * 4;
                assert.deepEqual([entry.red >> 8, entry.green >> 8, entry.blue >> 8],
                    Array.from(decoded.data.subarray(at, at + 3)), `${depth} bits (${x}, ${y})`);
                assert.equal(entry.flags, null);
            }
        }
    }
});

test('decode() reports its progress as the rows come, and a throwing reporter fails it cleanly', async () => {
    const bytes = readFixture('xvfb_depth24.xwd');
    const seen = [];
    await decode(bytes, { onProgress: (done, total) => seen.push([done, total]) });
    assert.ok(seen.length >= 40 && seen.length <= 45, `${seen.length} reports`);
    assert.deepEqual(seen.at(-1), [45, 45]);
    assert.ok(seen.every(([done], i) => i === 0 || done > seen[i - 1][0]));
    await assert.rejects(decode(bytes, { onProgress: () => { throw new Error('stop'); } }), /^Error: stop$/);
    await assert.rejects(decode(bytes, { onProgress: 5 }), TypeError);
    assert.deepEqual(await holdings(), baseline);
});

test('positions outside the image and files that end early are refused with the reason', async () => {
    const inspected = await inspect(readFixture('im_palette.xwd'));
    for (const [x, y] of [[-1, 0], [0, inspected.info.height], [inspected.info.width, 0], [0.5, 1]]) {
        assert.throws(() => inspected.pixelAt(x, y), RangeError);
    }
    const bytes = readFixture('xvfb_depth24.xwd');
    await assert.rejects(inspect(bytes.subarray(0, bytes.length - 1)), /ends before/);
    await assert.rejects(inspect(bytes.subarray(0, 60)), Error);
});
