// The 8-bit save of a 1920 x 1080 screen in the browser beside xwdconv's:
// encode(…, { depth: 8 }) of the viewer's copy of the package, in headless
// Chromium, on a desktop of gradients with a photograph-like window on it
// (web/test/photos.js), which has far more than 256 colours, so that a
// palette is chosen and the picture dithered onto it; and `xwdconv convert
// --depth 8` of the same picture as a PNG, the whole process. Each library
// given is loaded into a page of its own, and the pages and xwdconv are
// timed in turn, run after run, so that a machine busy with other work
// slows all alike; the median of RUNS after one untimed call each, and each
// beside xwdconv's.
//
//   node bench/web_palette_save.mjs XWDCONV [RUNS] [LIBRARY.js...]
//
// The library is web/viewer/xwd-filter.js unless others are given (other
// builds of it, to set one beside another).
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

import { startBrowser } from '../web/test/browser/harness.js';
import { PNG } from '../web/node_modules/pngjs/lib/png.js';
import { photo } from '../web/test/photos.js';

const web = join(dirname(fileURLToPath(import.meta.url)), '..', 'web');
const [xwdconv, runsText = '5', ...given] = process.argv.slice(2);
if (!xwdconv) {
    console.error('usage: node bench/web_palette_save.mjs XWDCONV [RUNS] [LIBRARY.js...]');
    process.exit(2);
}
const runs = Number(runsText);
const libraries = given.length > 0 ? given : [join(web, 'viewer', 'xwd-filter.js')];
// The picture generators as a classic script: their names become the page's.
const pictures = readFileSync(join(web, 'test', 'photos.js'), 'utf8').replace(/^export /gm, '');

// The screen: the same here and in the page.
function makeScreen() {
    const screen = photo('desktop', 1920, 1080);
    const window = photo('landscape', 800, 600);
    for (let y = 0; y < window.height; y++) {
        screen.data.set(window.data.subarray(y * 800 * 4, (y + 1) * 800 * 4), ((y + 200) * 1920 + 300) * 4);
    }
    return screen;
}

// A page with `library` and the screen to save (globalThis.screenToSave);
// resolves to the page and the screen's colour count.
async function pageWith(browser, library) {
    const page = await browser.newPage();
    await page.addScriptTag({ content: readFileSync(library, 'utf8') });
    await page.addScriptTag({ content: `${pictures}\n${makeScreen.toString()}` });
    const colours = await page.evaluate(() => {
        globalThis.screenToSave = makeScreen();
        return colourCount(screenToSave);
    });
    return { page, colours };
}

// xwdconv's save of the screen as a PNG in `dir`, the whole process, in ms.
function timeXwdconv(dir) {
    const start = performance.now();
    execFileSync(xwdconv, ['convert', '--force', '--depth', '8', join(dir, 'screen.png'), join(dir, 'screen.xwd')]);
    return performance.now() - start;
}

function timeSave(page) {
    return page.evaluate(async () => {
        const start = performance.now();
        await XwdFilter.encode(screenToSave, { depth: 8 });
        return performance.now() - start;
    });
}

function median(values) {
    return [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
}

const dir = mkdtempSync(join(tmpdir(), 'xwd-palette-save-'));
const chromium = await startBrowser();
try {
    const screen = makeScreen();
    const png = new PNG({ width: screen.width, height: screen.height });
    png.data.set(screen.data);
    writeFileSync(join(dir, 'screen.png'), PNG.sync.write(png));
    const native = { library: 'xwdconv convert --depth 8', times: [] };
    const pages = [];
    for (const library of libraries) {
        pages.push({ library, ...(await pageWith(chromium.browser, library)), times: [] });
    }
    timeXwdconv(dir);
    for (const { page } of pages) {
        await timeSave(page);
    }
    for (let run = 0; run < runs; run++) {
        native.times.push(timeXwdconv(dir));
        for (const entry of pages) {
            entry.times.push(await timeSave(entry.page));
        }
    }
    console.log(`1920 x 1080, ${pages[0].colours} colours, 8 bits, dithered; medians of ${runs}; ` +
        `Chromium ${await chromium.browser.version()}`);
    console.log('');
    console.log('| save | s | beside xwdconv |');
    console.log('|---|---:|---:|');
    const first = median(native.times);
    for (const { library, times } of [native, ...pages]) {
        console.log(`| ${library} | ${(median(times) / 1000).toFixed(2)} | ${(median(times) / first).toFixed(2)} |`);
    }
} finally {
    await chromium.stop();
    rmSync(dir, { recursive: true, force: true });
}
