// Paths and readers shared by the package's tests.
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

export const webDir = join(dirname(fileURLToPath(import.meta.url)), '..');
export const repoDir = join(webDir, '..');
export const fixtureDir = join(repoDir, 'tests', 'data');
// Written by scripts/build-web.sh from libX11's reading of each fixture.
export const expectedDir = process.env.XWD_EXPECTED_DIR ?? join(repoDir, 'build-web', 'expected');
export const oracleTool = join(repoDir, 'build-web', 'x11_expected');

// What the module holds once its kernel's tables have grown, as they do on
// first use and keep: the baseline that every later call must return to.
export async function warmHoldings() {
    const { decode, encode, holdings } = await import('../dist/index.js');
    await decode(readFixture('xvfb_depth8.xwd'));
    await decode(await encode({ width: 1, height: 1, data: new Uint8Array(4) }, { depth: 8 }));
    return holdings();
}

export function fixtureNames() {
    return readdirSync(fixtureDir).filter((name) => name.endsWith('.xwd')).sort();
}

export function readFixture(name) {
    return readFileSync(join(fixtureDir, name));
}

// An expected-pixels file: width, height and the tolerance a channel may
// differ by (32-bit little-endian words), then RGBA. Missing files fail the
// test that needs them with what to run.
export function readExpected(path) {
    if (!existsSync(path)) {
        throw new Error(`${path} is missing: run scripts/build-web.sh, which writes libX11's pixels`);
    }
    const bytes = readFileSync(path);
    return {
        width: bytes.readUInt32LE(0),
        height: bytes.readUInt32LE(4),
        tolerance: bytes.readUInt32LE(8),
        data: new Uint8Array(bytes.buffer, bytes.byteOffset + 12, bytes.length - 12),
    };
}

// The first pixel at which two RGBA images differ by more than `tolerance`
// in a channel, as text, or null.
export function firstDifference(got, want, tolerance = 0) {
    if (got.width !== want.width || got.height !== want.height) {
        return `size ${got.width} x ${got.height}, expected ${want.width} x ${want.height}`;
    }
    for (let i = 0; i < want.data.length; i++) {
        if (Math.abs(got.data[i] - want.data[i]) > tolerance) {
            const pixel = i >> 2;
            const x = pixel % want.width;
            const y = Math.floor(pixel / want.width);
            const at = pixel * 4;
            return `pixel (${x}, ${y}) is ${Array.from(got.data.subarray(at, at + 4))}, ` +
                `expected ${Array.from(want.data.subarray(at, at + 4))}`;
        }
    }
    return null;
}
