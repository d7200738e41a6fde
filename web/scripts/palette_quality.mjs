// How close 4- and 8-bit saves of the pictures of test/photos.js
// come to them: mean error per channel of encode() beside that of
// xwdconv (libimagequant), both dithered, and of encode() without dithering.
// Usage: node scripts/palette_quality.mjs PATH/TO/xwdconv [PICTURE.png...]
// (PNG pictures of your own are measured after the made ones.)
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, join } from 'node:path';

import { PNG } from 'pngjs';

import { decode, encode } from '../dist/index.js';
import { colourCount, meanChannelError, photo, photoNames, pictureSizes } from '../test/photos.js';

const [xwdconv, ...ownPictures] = process.argv.slice(2);
if (!xwdconv) {
    console.error('usage: node scripts/palette_quality.mjs PATH/TO/xwdconv');
    process.exit(2);
}
const dir = mkdtempSync(join(tmpdir(), 'xwd-palette-quality-'));
try {
    console.log('| picture | bits | xwdconv | encode() | ratio | encode(), no dither | colours |');
    console.log('|---|---|---|---|---|---|---|');
    const pictures = photoNames.map((name) => ({ name, picture: photo(name, ...(pictureSizes[name] ?? [])) }));
    for (const path of ownPictures) {
        const png = PNG.sync.read(readFileSync(path));
        pictures.push({ name: basename(path, '.png'), picture: { width: png.width, height: png.height, data: png.data } });
    }
    // Files by number: a picture of one's own may have a made one's name.
    for (const [number, { name, picture }] of pictures.entries()) {
        const png = new PNG({ width: picture.width, height: picture.height });
        png.data.set(picture.data);
        const input = join(dir, `${number}.png`);
        writeFileSync(input, PNG.sync.write(png));
        for (const depth of [8, 4]) {
            const out = join(dir, `${number}-${depth}.xwd`);
            execFileSync(xwdconv, ['convert', '--depth', String(depth), input, out]);
            const native = meanChannelError(await decode(readFileSync(out)), picture);
            const web = await decode(await encode(picture, { depth }));
            const webError = meanChannelError(web, picture);
            const plain = meanChannelError(await decode(await encode(picture, { depth, dither: false })), picture);
            console.log(`| ${name} | ${depth} | ${native.toFixed(2)} | ${webError.toFixed(2)} | ` +
                `${(webError / native).toFixed(2)} | ${plain.toFixed(2)} | ${colourCount(web)} |`);
        }
    }
} finally {
    rmSync(dir, { recursive: true, force: true });
}
