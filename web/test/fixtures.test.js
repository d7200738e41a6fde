// Every real fixture decodes to the pixels libX11 reads from the same bytes,
// and info() reports its header as stored.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { test } from 'node:test';

import { decode, info } from '../dist/index.js';
import { expectedDir, firstDifference, fixtureNames, readExpected, readFixture } from './support.js';

// The rows the filter hands over: palette indexes of 1, 4 or 8 bits, or
// 32-bit colours for images deeper than 8 bits and for TrueColor and
// DirectColor images of 2 to 8 bits whose masks pick bits of the pixel.
function hostBitsPerPixel(header) {
    const depth = header.pixmap_depth;
    const inside = depth >= 32 ? 0xFFFFFFFF : 2 ** depth - 1;
    const masks = (header.red_mask | header.green_mask | header.blue_mask) & inside;
    const direct = header.visual_class === 4 || header.visual_class === 5;
    if (depth > 8 || (depth >= 2 && header.pixmap_format !== 0 && direct && masks !== 0)) {
        return 32;
    }
    return depth <= 1 ? depth : depth <= 4 ? 4 : 8;
}

const names = fixtureNames();

test('the fixture folder has the real files', () => {
    assert.ok(names.length > 0, 'no .xwd files in tests/data');
});

for (const name of names) {
    test(`${name} decodes to libX11's pixels`, async () => {
        const bytes = readFixture(name);
        const image = await decode(bytes);
        const expected = readExpected(join(expectedDir, `${name}.rgba`));
        assert.ok(image.data instanceof Uint8ClampedArray);
        assert.equal(image.data.length, image.width * image.height * 4);
        // Channels scaled to 8 bits may be a rounding step apart; colours
        // from a map or palette are exact.
        assert.equal(firstDifference(image, expected, expected.tolerance), null);
    });

    test(`${name}: info names the header fields as stored`, async () => {
        const bytes = readFixture(name);
        const described = await info(bytes);
        assert.equal(described.generation, 'X11');
        assert.equal(described.header.file_version, 7);
        assert.equal(described.header.header_size, bytes.readUInt32BE(0));
        assert.equal(described.width, bytes.readUInt32BE(16));
        assert.equal(described.height, bytes.readUInt32BE(20));
        assert.equal(described.depth, bytes.readUInt32BE(12));
        assert.equal(described.header.bytes_per_line, bytes.readUInt32BE(48));
        assert.equal(described.header.ncolors, bytes.readUInt32BE(76));
        const visuals = ['StaticGray', 'GrayScale', 'StaticColor', 'PseudoColor', 'TrueColor', 'DirectColor'];
        assert.equal(described.visualClass, visuals[bytes.readUInt32BE(52)]);
        assert.equal(described.headerNames.pixmap_format,
            ['XYBitmap', 'XYPixmap', 'ZPixmap'][bytes.readUInt32BE(8)]);
        assert.equal(described.fields.length, 25);
        assert.equal(described.bitsPerPixel, hostBitsPerPixel(described.header));
    });
}

test('decode takes an ArrayBuffer and a view into a larger buffer alike', async () => {
    const bytes = readFixture('xvfb_depth24.xwd');
    const padded = new Uint8Array(bytes.length + 16);
    padded.set(bytes, 8);
    const fromView = await decode(new DataView(padded.buffer, 8, bytes.length));
    const copy = bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.length);
    const fromBuffer = await decode(copy);
    assert.equal(firstDifference(fromView, fromBuffer), null);
});

test('decode fills the array it is given, and refuses one of the wrong size', async () => {
    const bytes = readFixture('xvfb_depth16.xwd');
    const fresh = await decode(bytes);
    const into = new Uint8ClampedArray(fresh.data.length);
    const filled = await decode(bytes, { into });
    assert.equal(filled.data, into);
    assert.equal(firstDifference(filled, fresh), null);
    await assert.rejects(decode(bytes, { into: new Uint8ClampedArray(16) }),
        { name: 'RangeError', message: /holds 16 bytes; 61 x 45 RGBA pixels take 10980/ });
    await assert.rejects(decode(bytes, { into: new Uint8Array(into.length) }), TypeError);
});
