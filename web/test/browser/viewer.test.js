// The viewer as a person uses it, in headless Chromium: files chosen through
// the file input or dropped on the page, the picture read back from the
// canvas, and the saved PNG and XWD files read back here.
import assert from 'node:assert/strict';
import { readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { after, before, test } from 'node:test';

import { PNG } from 'pngjs';
import { execFileSync } from 'node:child_process';

import { decode, info } from '../../dist/index.js';
import { colourCount, meanChannelError, photo } from '../photos.js';
import { expectedDir, firstDifference, fixtureDir, fixtureNames, oracleTool, readExpected, repoDir } from '../support.js';
import { canvasPixels, choose, downloaded, openedCount, openViewer, viewerDir, waitForOpened } from './harness.js';

let viewer;
let chromium;
let page;
let scratch;

before(async () => {
    viewer = await openViewer('xwd-viewer-files-');
    ({ chromium, page, scratch } = viewer);
});

after(() => viewer?.close());

async function expectShown(path, name) {
    const outcome = await choose(page, path);
    assert.equal(outcome.state, 'shown', outcome.status);
    const expected = readExpected(join(expectedDir, `${name}.rgba`));
    assert.equal(firstDifference(await canvasPixels(page), expected, expected.tolerance), null, name);
}

test('every fixture chosen through the file input is drawn to libX11\'s pixels', async () => {
    for (const name of fixtureNames()) {
        await expectShown(join(fixtureDir, name), name);
    }
    await expectShown(join(fixtureDir, 'xvfb_depth8.xwd'), 'xvfb_depth8.xwd');
    const header = await page.$eval('#header', (element) => element.textContent);
    assert.match(header, /pixmap_format2 \(ZPixmap\)/);
    assert.match(header, /visual_class3 \(PseudoColor\)/);
    assert.deepEqual(page.problems, []);
});

// Kept fuzz inputs that the package refuses, and the reason it gives.
async function hostileFiles() {
    const files = [];
    for (const folder of ['regressions/load', 'corpus/load']) {
        const dir = join(repoDir, 'fuzz', folder);
        for (const name of readdirSync(dir).filter((file) => !file.startsWith('.')).sort()) {
            try {
                await decode(readFileSync(join(dir, name)));
            } catch (error) {
                files.push({ path: join(dir, name), name, reason: error.message });
            }
            if (files.length === 4) {
                return files;
            }
        }
    }
    return files;
}

test('the picture on the screen is the file\'s pixels, one for one', async () => {
    await expectShown(join(fixtureDir, 'gm_truecolor.xwd'), 'gm_truecolor.xwd');
    await page.keyboard.press('1');
    const canvas = await page.$('#picture');
    const box = await canvas.evaluate((element) => {
        const rect = element.getBoundingClientRect();
        return { x: rect.left + element.clientLeft, y: rect.top + element.clientTop, width: element.clientWidth, height: element.clientHeight };
    });
    const shot = PNG.sync.read(await page.screenshot({ clip: box }));
    const expected = readExpected(join(expectedDir, 'gm_truecolor.xwd.rgba'));
    assert.equal(firstDifference({ width: shot.width, height: shot.height, data: shot.data }, expected,
        expected.tolerance), null);
    if (process.env.XWD_VIEWER_SCREENSHOT) {
        writeFileSync(process.env.XWD_VIEWER_SCREENSHOT, await page.screenshot({ fullPage: true }));
    }
});

test('a hostile file shows its reason, and the next good file still shows', async () => {
    const hostile = await hostileFiles();
    assert.equal(hostile.length, 4);
    for (const { path, name, reason } of hostile) {
        const outcome = await choose(page, path);
        assert.equal(outcome.state, 'error');
        assert.equal(outcome.status, `${name} cannot be shown: ${reason}`);
        assert.equal(await page.$eval('#save-png', (button) => button.disabled), true);
        await expectShown(join(fixtureDir, 'xvfb_depth24.xwd'), 'xvfb_depth24.xwd');
    }
    assert.deepEqual(page.problems, []);
});

test('Save as PNG writes the picture as shown', async () => {
    await expectShown(join(fixtureDir, 'im_palette.xwd'), 'im_palette.xwd');
    await page.click('#save-png');
    const png = PNG.sync.read(await downloaded(chromium.downloads, 'im_palette.png'));
    const expected = readExpected(join(expectedDir, 'im_palette.xwd.rgba'));
    assert.equal(firstDifference({ width: png.width, height: png.height, data: png.data }, expected), null);
});

// A PNG of 23 x 11 pixels in 16 colours, made here.
function sixteenColourPng() {
    const png = new PNG({ width: 23, height: 11 });
    for (let i = 0; i < 23 * 11; i++) {
        const colour = (i * 5 + Math.floor(i / 23)) % 16;
        png.data.set([colour * 17, 255 - colour * 13, (colour * 71) % 256, 255], i * 4);
    }
    return png;
}

test('a PNG chosen and saved as XWD at 4 and 8 bits, X11 and X10, decodes to its pixels', async () => {
    const png = sixteenColourPng();
    const path = join(scratch, 'colours.png');
    writeFileSync(path, PNG.sync.write(png));
    const outcome = await choose(page, path);
    assert.equal(outcome.state, 'shown', outcome.status);
    for (const [depth, generation] of [['4', 'X11'], ['8', 'X11'], ['8', 'X10']]) {
        await page.select('#xwd-depth', depth);
        await page.select('#xwd-generation', generation);
        await page.click('#save-xwd');
        const file = await downloaded(chromium.downloads, 'colours.xwd');
        const described = await info(file);
        assert.equal(described.generation, generation);
        assert.equal(described.bitsPerPixel, Number(depth));
        assert.equal(firstDifference(await decode(file), png), null, `${depth} bits ${generation}`);
    }
});

test('a JPEG dropped on the page is saved as a 32-bit XWD of the pixels shown', async () => {
    // Chromium makes the JPEG; the page then decodes it like any dropped file.
    const jpeg = await page.evaluate(async () => {
        const canvas = new OffscreenCanvas(40, 30);
        const context = canvas.getContext('2d');
        const gradient = context.createLinearGradient(0, 0, 40, 30);
        gradient.addColorStop(0, '#d02040');
        gradient.addColorStop(1, '#20c0f0');
        context.fillStyle = gradient;
        context.fillRect(0, 0, 40, 30);
        const blob = await canvas.convertToBlob({ type: 'image/jpeg', quality: 0.9 });
        return Array.from(new Uint8Array(await blob.arrayBuffer()));
    });
    const opened = await openedCount(page);
    await page.evaluate((bytes) => {
        const transfer = new DataTransfer();
        transfer.items.add(new File([new Uint8Array(bytes)], 'photo.jpg', { type: 'image/jpeg' }));
        document.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true }));
    }, jpeg);
    await waitForOpened(page, opened + 1);
    assert.equal(await page.$eval('body', (body) => body.dataset.state), 'shown');
    const shown = await canvasPixels(page);
    assert.equal(shown.width, 40);
    await page.select('#xwd-depth', '32');
    await page.select('#xwd-generation', 'X11');
    await page.click('#save-xwd');
    const file = await downloaded(chromium.downloads, 'photo.xwd');
    assert.equal(firstDifference(await decode(file), shown), null);
});

test('a photograph saved at 8 and 4 bits reads back through libX11 with at most 256 and 16 colours', async () => {
    const picture = photo('landscape', 120, 90);
    const png = new PNG({ width: picture.width, height: picture.height });
    png.data.set(picture.data);
    const path = join(scratch, 'landscape.png');
    writeFileSync(path, PNG.sync.write(png));
    const outcome = await choose(page, path);
    assert.equal(outcome.state, 'shown', outcome.status);
    await page.select('#xwd-generation', 'X11');
    for (const depth of [8, 4]) {
        await page.select('#xwd-depth', String(depth));
        await page.click('#save-xwd');
        const saved = join(scratch, `landscape-${depth}.xwd`);
        writeFileSync(saved, await downloaded(chromium.downloads, 'landscape.xwd'));
        execFileSync(oracleTool, [scratch, saved]);
        const read = readExpected(`${saved}.rgba`);
        assert.ok(colourCount(read) <= 1 << depth, `${colourCount(read)} colours at ${depth} bits`);
        assert.ok(meanChannelError(read, picture) < (depth === 8 ? 3 : 8), `error ${meanChannelError(read, picture)}`);
    }
    // the picture shown is still the PNG's
    assert.equal(firstDifference(await canvasPixels(page), picture), null);
});

test('the viewer works opened from its folder, without a server', async () => {
    const local = await chromium.browser.newPage();
    try {
        await local.goto(pathToFileURL(join(viewerDir, 'index.html')).href);
        const outcome = await choose(local, join(fixtureDir, 'xlib_zpixmap4_msb.xwd'));
        assert.equal(outcome.state, 'shown', outcome.status);
        const expected = readExpected(join(expectedDir, 'xlib_zpixmap4_msb.xwd.rgba'));
        assert.equal(firstDifference(await canvasPixels(local), expected), null);
    } finally {
        await local.close();
    }
});

// A picture of 4096 x 4096 noisy gradients, made as a PNG by Chromium and
// dropped on the page: its 8-bit save takes seconds, long enough to show
// progress, and a second save asked for meanwhile waits for it.
test('a long 8-bit save shows how far it is while the page\'s timer keeps firing, and a second save waits its turn', async () => {
    const opened = await openedCount(page);
    await page.evaluate(async () => {
        const size = 4096;
        const canvas = new OffscreenCanvas(size, size);
        const context = canvas.getContext('2d');
        const pixels = context.createImageData(size, size);
        let state = 99;
        for (let y = 0, i = 0; y < size; y++) {
            for (let x = 0; x < size; x++, i += 4) {
                state = (Math.imul(state, 1103515245) + 12345) >>> 0;
                const grain = (state >>> 24) & 31;
                pixels.data[i] = (x * 255) / size + grain - 16;
                pixels.data[i + 1] = (y * 255) / size + grain - 16;
                pixels.data[i + 2] = ((x + y) * 127) / size + (grain >> 1);
                pixels.data[i + 3] = 255;
            }
        }
        context.putImageData(pixels, 0, 0);
        const blob = await canvas.convertToBlob({ type: 'image/png' });
        const transfer = new DataTransfer();
        transfer.items.add(new File([blob], 'large.png', { type: 'image/png' }));
        document.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true }));
    });
    await waitForOpened(page, opened + 1, 60000);
    assert.equal(await page.$eval('body', (body) => body.dataset.state), 'shown');
    const saved = await page.evaluate(() => Number(document.body.dataset.saved || 0));
    await page.evaluate(() => {
        const watch = { longest: 0, last: performance.now(), stages: [], reports: 0, values: [] };
        watch.timer = setInterval(() => {
            const now = performance.now();
            watch.longest = Math.max(watch.longest, now - watch.last);
            watch.last = now;
            const bar = document.getElementById('progress');
            const found = document.getElementById('status').textContent.match(/choosing its palette|mapping its pixels/);
            if (!bar.hidden && found) {
                watch.reports += 1;
                watch.values.push(bar.value);
                if (watch.stages.at(-1) !== found[0]) {
                    watch.stages.push(found[0]);
                }
            }
        }, 20);
        window.saveWatch = watch;
    });
    await page.select('#xwd-generation', 'X11');
    await page.select('#xwd-depth', '8');
    await page.click('#save-xwd');
    await page.select('#xwd-depth', '4');
    await page.click('#save-xwd');
    const waitingStatus = await page.$eval('#status', (status) => status.textContent);
    assert.match(waitingStatus, /^large\.xwd will be written when the save under way has finished/);
    // Each file is taken as it comes, so that the next comes under the same name.
    const savedCount = (count) => page.waitForFunction((wanted) => Number(document.body.dataset.saved || 0) >= wanted,
        { timeout: 180000 }, count);
    await savedCount(saved + 1);
    const first = await downloaded(chromium.downloads, 'large.xwd', 30000);
    await savedCount(saved + 2);
    const second = await downloaded(chromium.downloads, 'large.xwd', 30000);
    const watch = await page.evaluate(() => {
        clearInterval(window.saveWatch.timer);
        return window.saveWatch;
    });
    assert.equal(await page.$eval('body', (body) => body.dataset.state), 'shown');
    assert.ok(watch.longest < 250, `the page's timer stopped for ${watch.longest} ms`);
    assert.ok(watch.reports > 0, 'no progress was shown while saving');
    // The bar's first half is the palette, which a fast machine chooses
    // within the quiet second; the mapping, its second half, shows.
    assert.ok(watch.stages.includes('mapping its pixels'), watch.stages.join(', '));
    assert.ok(watch.values.some((value) => value > 0.5 && value < 1), `bar values ${watch.values}`);
    // Both saves were written, in the order asked for.
    assert.deepEqual([(await info(first)).bitsPerPixel, (await info(second)).bitsPerPixel], [8, 4]);
    assert.equal((await info(second)).width, 4096);
    console.log(`# 4096 x 4096 saves at 8 and 4 bits: longest timer gap ${watch.longest.toFixed(0)} ms, ` +
        `progress shown at ${watch.reports} ticks`);
});
