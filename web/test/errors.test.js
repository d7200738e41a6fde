// Bad input is refused with the filter's reason as an Error, the module
// stays usable, and nothing stays allocated: no kernel file, palette or
// memory file, and not one byte more of the heap in use.
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { before, test } from 'node:test';

import { decode, encode, holdings, info } from '../dist/index.js';
import { readFixture, repoDir, warmHoldings } from './support.js';

const SHORT = /^the file ends before its header, colour map or rows do$/;
const NOT_XWD = /^not an XWD file, or one whose contents are not supported$/;

function withSize(bytes, width, height) {
    const copy = Buffer.from(bytes);
    copy.writeUInt32BE(width, 16);
    copy.writeUInt32BE(height, 20);
    return copy;
}

const truecolour = readFixture('xvfb_depth24.xwd');

function large(width, height, size) {
    const bytes = Buffer.alloc(size);
    withSize(truecolour.subarray(0, 100), width, height).copy(bytes);
    return bytes;
}
const cases = [
    { name: 'an empty file', bytes: new Uint8Array(0), decode: SHORT, info: SHORT },
    { name: 'seven bytes', bytes: truecolour.subarray(0, 7), decode: SHORT, info: SHORT },
    { name: 'a PNG', bytes: Buffer.from('89504e470d0a1a0a0000000d49484452', 'hex'), decode: NOT_XWD, info: NOT_XWD },
    { name: 'a hundred zero bytes', bytes: new Uint8Array(100), decode: NOT_XWD, info: NOT_XWD },
    { name: 'a header alone', bytes: truecolour.subarray(0, 100), decode: SHORT },
    { name: 'a file cut inside its rows', bytes: truecolour.subarray(0, truecolour.length - 100), decode: SHORT },
    // A header may claim any size; the pixels are never allocated for rows
    // the file cannot hold.
    { name: 'a header claiming 30000 x 30000 pixels', bytes: withSize(truecolour, 30000, 30000), decode: SHORT },
    // 50 MB of rows could hold 20000 x 20000 pixels, whose RGBA would take
    // 1.6 GB.
    { name: 'a header claiming more pixels than an array holds', bytes: large(20000, 20000, 50e6), decode: /^20000 x 20000 pixels are too many for one array$/ },
];

let baseline;
before(async () => {
    baseline = await warmHoldings();
});

for (const entry of cases) {
    test(`decode refuses ${entry.name} with the reason`, async () => {
        await assert.rejects(decode(entry.bytes), (error) => {
            assert.ok(error instanceof Error && !(error instanceof WebAssembly.RuntimeError));
            assert.match(error.message, entry.decode);
            return true;
        });
        assert.deepEqual(await holdings(), baseline);
    });
    if (entry.info) {
        test(`info refuses ${entry.name} with the reason`, async () => {
            await assert.rejects(info(entry.bytes), { message: entry.info });
            assert.deepEqual(await holdings(), baseline);
        });
    }
}

test('non-bytes are a TypeError before the module is asked', async () => {
    for (const value of [undefined, null, 'file.xwd', 42, [1, 2, 3]]) {
        await assert.rejects(decode(value), TypeError);
        await assert.rejects(info(value), TypeError);
    }
});

test('every kept fuzz input decodes or is refused, and leaves nothing behind', async () => {
    let refused = 0;
    for (const folder of ['corpus/load', 'regressions/load', 'corpus/info']) {
        const dir = join(repoDir, 'fuzz', folder);
        for (const name of readdirSync(dir).filter((file) => !file.startsWith('.'))) {
            const bytes = readFileSync(join(dir, name));
            for (const call of [decode, info]) {
                try {
                    const result = await call(bytes);
                    if (call === decode) {
                        assert.equal(result.data.length, result.width * result.height * 4, name);
                    }
                } catch (error) {
                    assert.ok(error instanceof Error && !(error instanceof WebAssembly.RuntimeError),
                        `${name}: ${error}`);
                    assert.notEqual(error.message, '', name);
                    refused += 1;
                }
            }
        }
    }
    assert.ok(refused > 0, 'the corpus holds hostile files');
    assert.deepEqual(await holdings(), baseline);
    const after = await decode(readFixture('xvfb_depth8.xwd'));
    assert.equal(after.width, 61);
});
