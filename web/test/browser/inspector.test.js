// The viewer as an inspector, in headless Chromium: zoom and pan change how
// the canvas is shown, never its pixels; the probe says what libX11 reads
// at a pixel; the colour map is a grid of swatches; several files stay open
// to switch between; an 8192 x 8192 dump decodes while the page's timers
// keep firing; a file too big for the page is refused with the reason.
import assert from 'node:assert/strict';
import { readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { PNG } from 'pngjs';

import { encode, info } from '../../dist/index.js';
import { expectedDir, firstDifference, fixtureDir, readExpected } from '../support.js';
import { canvasPixels, choose, openedCount, openViewer, waitForOpened } from './harness.js';

let viewer;
let chromium;
let page;
let scratch;

before(async () => {
    viewer = await openViewer('xwd-inspector-files-', { width: 1400, height: 1000 });
    ({ chromium, page, scratch } = viewer);
});

after(() => viewer?.close());

function expected(name) {
    return readExpected(join(expectedDir, `${name}.rgba`));
}

function expectedValue(name, x, y) {
    const bytes = readFileSync(join(expectedDir, `${name}.values`));
    return bytes.readUInt32LE(8 + 4 * (y * bytes.readUInt32LE(0) + x));
}

function pixelOf(image, x, y) {
    const at = (y * image.width + x) * 4;
    return Array.from(image.data.subarray(at, at + 3));
}

async function show(name) {
    const outcome = await choose(page, join(fixtureDir, name));
    assert.equal(outcome.state, 'shown', outcome.status);
}

async function scale() {
    return page.$eval('body', (body) => Number(body.dataset.zoom));
}

// Where image pixel (x, y)'s centre is on the screen, scrolled into view.
async function screenPoint(x, y) {
    return page.evaluate((px, py) => {
        const canvas = document.getElementById('picture');
        const stage = document.getElementById('stage'); // the canvas, or the tiles of a large one
        const viewport = document.getElementById('viewport');
        const size = stage.getBoundingClientRect().width / canvas.width;
        viewport.scrollLeft = Math.max(0, (px + 0.5) * size - viewport.clientWidth / 2);
        viewport.scrollTop = Math.max(0, (py + 0.5) * size - viewport.clientHeight / 2);
        const box = stage.getBoundingClientRect();
        return { x: box.left + (px + 0.5) * size, y: box.top + (py + 0.5) * size };
    }, x, y);
}

// The screen's colour at image pixel (x, y), from a screenshot.
async function screenColour(x, y) {
    const point = await screenPoint(x, y);
    const shot = PNG.sync.read(await page.screenshot({ clip: { x: Math.floor(point.x), y: Math.floor(point.y), width: 1, height: 1 } }));
    return Array.from(shot.data.subarray(0, 3));
}

test('fit, 1:1, buttons, keys and Ctrl+wheel zoom with whole pixels; the canvas stays the image', async () => {
    const name = 'gm_truecolor.xwd';
    await show(name);
    const want = expected(name);
    const positions = [[0, 0], [60, 44], [17, 29], [42, 3]];
    const steps = [
        [() => page.keyboard.press('1'), 1],
        [() => page.click('#zoom-in'), 2],
        [() => page.keyboard.press('+'), 3],
        [() => page.keyboard.press('+'), 4],
        [() => page.click('#zoom-in'), 6],
        [() => page.keyboard.press('-'), 4],
        [() => page.click('#zoom-actual'), 1],
    ];
    for (const [step, wanted] of steps) {
        await step();
        assert.equal(await scale(), wanted);
        for (const [x, y] of positions) {
            assert.deepEqual(await screenColour(x, y), pixelOf(want, x, y), `${wanted}x at (${x}, ${y})`);
        }
    }
    await page.keyboard.press('0');
    const fit = await scale();
    const room = await page.$eval('figure', (figure) => figure.clientWidth);
    assert.ok(fit > 4 && 61 * fit <= room, `fit ${fit} in ${room} px`);
    for (const [x, y] of positions) {
        assert.deepEqual(await screenColour(x, y), pixelOf(want, x, y), `fit at (${x}, ${y})`);
    }
    // Ctrl+wheel over the picture zooms; the wheel alone does not
    await page.keyboard.press('1');
    const point = await screenPoint(30, 20);
    await page.mouse.move(point.x, point.y);
    await page.keyboard.down('Control');
    await page.mouse.wheel({ deltaY: -100 });
    await page.keyboard.up('Control');
    await page.waitForFunction(() => Number(document.body.dataset.zoom) === 2);
    await page.mouse.wheel({ deltaY: 100 });
    assert.equal(await scale(), 2);
    // whatever the zoom, the canvas holds the image's own pixels
    assert.equal(firstDifference(await canvasPixels(page), want, want.tolerance), null);
    assert.equal(await page.$eval('#picture', (canvas) => getComputedStyle(canvas).imageRendering), 'pixelated');
});

test('dragging pans a zoomed picture larger than the window', async () => {
    await page.setViewport({ width: 900, height: 600 });
    try {
        await show('xvfb_depth24.xwd');
        for (let i = 0; i < 12 && (await scale()) < 16; i++) {
            await page.click('#zoom-in');
        }
        assert.equal(await scale(), 16);
        const start = await page.$eval('#viewport', (viewport) => {
            viewport.scrollLeft = viewport.scrollWidth;
            viewport.scrollTop = viewport.scrollHeight;
            const box = viewport.getBoundingClientRect();
            return { x: box.left + 200, y: box.top + 200, left: viewport.scrollLeft, top: viewport.scrollTop };
        });
        assert.ok(start.left > 120 && start.top > 80, `the picture fits: ${JSON.stringify(start)}`);
        await page.mouse.move(start.x, start.y);
        await page.mouse.down();
        await page.mouse.move(start.x + 120, start.y + 80, { steps: 4 });
        await page.mouse.up();
        const moved = await page.$eval('#viewport', (viewport) => ({ left: viewport.scrollLeft, top: viewport.scrollTop }));
        assert.deepEqual(moved, { left: start.left - 120, top: start.top - 80 });
    } finally {
        await page.setViewport({ width: 1400, height: 1000 });
    }
});

// Palette, grey, true colour, and DirectColor whose channels index its map.
const probes = [
    { name: 'im_palette.xwd', at: [[3, 2], [60, 44], [30, 10]] },
    { name: 'im_grey.xwd', at: [[0, 0], [45, 31]] },
    { name: 'pnm_grey.xwd', at: [[12, 40]] },
    { name: 'xvfb_depth24.xwd', at: [[5, 7], [60, 0]] },
    { name: 'xvfb_directcolor.xwd', at: [[3, 2], [50, 40]] },
    { name: 'xlib_xypixmap8_msb.xwd', at: [[9, 9]] },
];

test('the probe shows the colour libX11 reads, the stored value and the colour-map entry', async () => {
    for (const { name, at } of probes) {
        await show(name);
        await page.keyboard.press('1');
        await page.keyboard.press('+');
        const want = expected(name);
        const described = await info(readFileSync(join(fixtureDir, name)));
        for (const [x, y] of at) {
            const point = await screenPoint(x, y);
            await page.mouse.move(point.x, point.y);
            await page.waitForFunction((px, py) => {
                const probe = document.getElementById('probe');
                return probe.dataset.x === String(px) && probe.dataset.y === String(py) && probe.dataset.value !== undefined;
            }, { timeout: 5000 }, x, y);
            const probe = await page.$eval('#probe', (element) => ({ ...element.dataset, text: element.textContent }));
            const [r, g, b] = pixelOf(want, x, y);
            const colour = `#${[r, g, b].map((c) => c.toString(16).padStart(2, '0')).join('')}`;
            const value = expectedValue(name, x, y);
            assert.equal(probe.colour, colour, `${name} (${x}, ${y})`);
            assert.equal(Number(probe.value), value, `${name} (${x}, ${y})`);
            assert.match(probe.text, new RegExp(`x ${x}, y ${y} · ${colour} · value 0x0*${value.toString(16).toUpperCase()}\\b`));
            if (described.bitsPerPixel <= 8) {
                // the entry the value indexes, its colour the one shown
                assert.equal(probe.entry, String(value), name);
                assert.match(probe.text, new RegExp(`entry ${value}: red 0x${r.toString(16).toUpperCase().padStart(2, '0')}`));
            } else if (name === 'xvfb_directcolor.xwd') {
                const red = (value >>> 16) & 255;
                assert.match(probe.text, new RegExp(`red 0x${red.toString(16).toUpperCase().padStart(2, '0')} \\(mask 0xFF0000\\) → entry ${red}: red 0x${r.toString(16).toUpperCase().padStart(2, '0')}`));
            } else {
                const channels = [(value >>> 16) & 255, (value >>> 8) & 255, value & 255];
                assert.deepEqual(channels, [r, g, b]);
                assert.match(probe.text, new RegExp(`red 0x${r.toString(16).toUpperCase().padStart(2, '0')} \\(mask 0xFF0000\\)`));
            }
        }
    }
    assert.deepEqual(page.problems, []);
});

test('the colour map is a grid of swatches that name their entry on hover', async () => {
    await show('im_palette.xwd');
    const swatches = await page.$$eval('#colour-map .swatches span', (spans) => spans.map((span) => span.style.backgroundColor));
    assert.equal(swatches.length, 249);
    await page.hover('#colour-map .swatches span[data-index="86"]');
    const text = await page.$eval('#colour-map p', (element) => element.textContent);
    assert.match(text, /^#f9f907 · entry 86: red 0xF945 green 0xF9F9 blue 0x0754 flags 7/);
    await show('xvfb_depth8_truecolor.xwd');
    assert.equal(await page.$$eval('#colour-map .swatches span', (spans) => spans.length) > 0,
        (await info(readFileSync(join(fixtureDir, 'xvfb_depth8_truecolor.xwd')))).header.ncolors > 0);
});

test('several files opened at once stay open, and each shows again when chosen', async () => {
    const names = ['im_palette.xwd', 'xvfb_depth24.xwd', 'xvfb_directcolor.xwd'];
    const before = await openedCount(page);
    const buttonsBefore = await page.$$eval('#files button', (buttons) => buttons.length);
    const input = await page.$('#file-input');
    await input.uploadFile(...names.map((name) => join(fixtureDir, name)));
    await waitForOpened(page, before + names.length);
    const buttons = await page.$$('#files button');
    assert.equal(buttons.length, buttonsBefore + names.length);
    for (const index of [0, 2, 1]) {
        await buttons[buttonsBefore + index].click();
        await page.waitForFunction((name) => document.body.dataset.state === 'shown' &&
            document.getElementById('caption').textContent.startsWith(name), {}, names[index]);
        const want = expected(names[index]);
        assert.equal(firstDifference(await canvasPixels(page), want, want.tolerance), null, names[index]);
        const header = await page.$eval('#header', (element) => element.textContent);
        assert.match(header, /pixmap_width61/);
    }
});

// An 8-bit dump of `width` x `height`: eight rows written by encode(),
// repeated, with the header's heights set to match.
async function tallDump(path, width, height, depth) {
    const block = 8;
    const data = new Uint8ClampedArray(width * block * 4);
    for (let i = 0; i < width * block; i++) {
        const v = (i * 37 + Math.floor(i / width) * 11) % (1 << depth);
        data.set([(v * 53) & 255, (v * 97) & 255, (v * 151) & 255, 255], i * 4);
    }
    const small = await encode({ width, height: block, data }, { depth });
    const { header } = await info(small);
    const start = header.header_size + header.ncolors * 12;
    const rows = small.subarray(start);
    const file = Buffer.alloc(start + rows.length * (height / block));
    file.set(small.subarray(0, start));
    for (let at = start; at < file.length; at += rows.length) {
        file.set(rows, at);
    }
    file.writeUInt32BE(height, 20); // pixmap_height
    file.writeUInt32BE(height, 84); // window_height
    writeFileSync(path, file);
    return { data, width };
}

test('an 8192 x 8192 dump decodes in the worker while the page\'s timer keeps firing', async () => {
    const path = join(scratch, 'big.xwd');
    const started = Date.now();
    const { data, width } = await tallDump(path, 8192, 8192, 8);
    const made = Date.now() - started;
    await page.evaluate(() => {
        window.timerGaps = { longest: 0, last: performance.now(), progress: 0 };
        window.timerGaps.timer = setInterval(() => {
            const now = performance.now();
            window.timerGaps.longest = Math.max(window.timerGaps.longest, now - window.timerGaps.last);
            window.timerGaps.last = now;
            if (!document.getElementById('progress').hidden) {
                window.timerGaps.progress += 1;
            }
        }, 10);
    });
    const decodeStart = Date.now();
    const outcome = await choose(page, path, 120000); // a slow machine takes its time, the timer must not
    const decodeTime = Date.now() - decodeStart;
    const gaps = await page.evaluate(() => {
        clearInterval(window.timerGaps.timer);
        return window.timerGaps;
    });
    assert.equal(outcome.state, 'shown', outcome.status);
    assert.ok(gaps.longest < 250, `the page's timer stopped for ${gaps.longest} ms`);
    assert.ok(gaps.progress > 0, 'no progress was shown while decoding');
    // the last rows are the first eight again
    const corner = await page.evaluate(() => {
        const canvas = document.getElementById('picture');
        const copy = new OffscreenCanvas(4, 8).getContext('2d');
        copy.drawImage(canvas, 0, canvas.height - 8, 4, 8, 0, 0, 4, 8);
        const pixels = copy.getImageData(0, 0, 4, 8).data;
        return { width: canvas.width, height: canvas.height, pixels: Array.from(pixels) };
    });
    assert.deepEqual([corner.width, corner.height], [8192, 8192]);
    for (let row = 0; row < 8; row++) {
        const at = row * width * 4;
        assert.deepEqual(corner.pixels.slice(row * 16, row * 16 + 3), Array.from(data.subarray(at, at + 3)));
    }
    // and the tiles on the screen show it, at 1:1 and zoomed
    for (const zoomKey of ['1', '+']) {
        await page.keyboard.press(zoomKey);
        for (const [x, y] of [[5000, 3003], [8191, 8191], [1023, 1024]]) {
            const at = ((y % 8) * width + x) * 4;
            assert.deepEqual(await screenColour(x, y), Array.from(data.subarray(at, at + 3)), `(${x}, ${y})`);
        }
    }
    console.log(`# 8192 x 8192 dump: made in ${made} ms, shown in ${decodeTime} ms, longest timer gap ${gaps.longest.toFixed(0)} ms`);
});

test('a dump too big for the page is refused with the reason, and the page goes on', async () => {
    const path = join(scratch, 'huge.xwd');
    await tallDump(path, 16392, 16392, 1);
    const outcome = await choose(page, path, 60000);
    assert.equal(outcome.state, 'error');
    const mebibytes = Math.ceil(16392 * 16392 * 4 / 2 ** 20);
    assert.equal(outcome.status, `huge.xwd cannot be shown: 16392 × 16392 pixels take ${mebibytes} MiB, more than the 1024 MiB this page shows`);
    await show('im_palette.xwd');
    const want = expected('im_palette.xwd');
    assert.equal(firstDifference(await canvasPixels(page), want), null);
    rmSync(path);
    assert.deepEqual(page.problems, []);
});
