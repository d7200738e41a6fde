// decode() of the npm package under Node against the native filter's load
// of the same file: a 4096 x 4096 X11 file of 32-bit pixels, as the package
// writes it. All are timed in this one run, each the median of RUNS after
// one untimed call. The native load reads the file (in the page cache)
// through the kernel into a host bitmap; decode starts from the file's bytes
// in memory and ends with the RGBA pixels in a Uint8ClampedArray. Each is
// timed twice, like for like: into memory touched before (the native
// benchmarks' bitmap; decode's `into`), and into memory new to each call,
// which the call touches first (a newly allocated bitmap; decode(bytes)).
//
//   node bench/web_decode.mjs NATIVE_TIMER [RUNS]    (bench/web_decode.sh builds both)
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { performance } from 'node:perf_hooks';

import { decode, encode, info } from '../web/dist/index.js';

const [nativeTimer, runsText = '21'] = process.argv.slice(2);
if (!nativeTimer) {
    console.error('usage: node bench/web_decode.mjs NATIVE_TIMER [RUNS]');
    process.exit(2);
}
const runs = Number(runsText);
const size = 4096;

// Every pixel its own colour, so that nothing is shortened anywhere.
function picture() {
    const data = new Uint8ClampedArray(size * size * 4);
    for (let i = 0; i < size * size; i++) {
        data[i * 4] = i & 0xff;
        data[i * 4 + 1] = (i >> 8) & 0xff;
        data[i * 4 + 2] = (i >> 16) & 0xff;
        data[i * 4 + 3] = 255;
    }
    return { width: size, height: size, data };
}

function median(values) {
    const sorted = [...values].sort((a, b) => a - b);
    return sorted[Math.floor(sorted.length / 2)];
}

const work = mkdtempSync(join(tmpdir(), 'xwd-web-bench-'));
try {
    const file = await encode(picture(), { depth: 32 });
    const described = await info(file);
    const path = join(work, 'x11_z32.xwd');
    writeFileSync(path, file);

    async function timeDecode(options) {
        await decode(file, options);
        const times = [];
        for (let run = 0; run < runs; run++) {
            const start = performance.now();
            await decode(file, options);
            times.push(performance.now() - start);
        }
        return median(times);
    }
    const freshMs = await timeDecode(undefined);
    const reusedMs = await timeDecode({ into: new Uint8ClampedArray(size * size * 4) });
    const [nativeReusedMs, nativeFreshMs] = execFileSync(nativeTimer, [path, String(runs)],
        { encoding: 'utf8' }).trim().split(' ').map(Number);
    const mb = (file.length / 1e6).toFixed(1);
    console.log(`${size} x ${size}, ${described.generation} ${described.headerNames.pixmap_format} ` +
        `${described.header.bits_per_pixel}-bit ${described.headerNames.byte_order}, ${mb} MB; ` +
        `medians of ${runs}; Node ${process.version}`);
    console.log('');
    console.log('| Into | native fltLoad ms | decode ms | decode / native |');
    console.log('|---|---:|---:|---:|');
    const row = (name, nativeMs, webMs) => console.log(
        `| ${name} | ${nativeMs.toFixed(2)} | ${webMs.toFixed(2)} | ${(webMs / nativeMs).toFixed(2)} |`);
    row('memory touched before (bitmap kept; `decode(bytes, { into })`)', nativeReusedMs, reusedMs);
    row('new memory each call (bitmap allocated; `decode(bytes)`)', nativeFreshMs, freshMs);
    console.log('');
    const worst = Math.max(reusedMs / nativeReusedMs, freshMs / nativeFreshMs);
    console.log(`worst ratio ${worst.toFixed(2)} (goal <= 2.00: ${worst <= 2 ? 'met' : 'missed'})`);
} finally {
    rmSync(work, { recursive: true, force: true });
}
