// The 8-bit save of a 1920 x 1080 screen in the browser: encode(…, { depth: 8 })
// of the viewer's copy of the package, in headless Chromium, on a desktop
// of gradients with a photograph-like window on it (web/test/photos.js),
// which has far more than 256 colours, so that a palette is chosen and the
// picture dithered onto it. Each library given is loaded into a page of its
// own and the pages are timed in turn, run after run, so that a machine
// busy with other work slows all alike; the median of RUNS after one
// untimed call each, and each beside the first.
//
//   node bench/web_palette_save.mjs [RUNS] [LIBRARY.js...]
//
// The library is web/viewer/xwd-filter.js unless others are given (other
// builds of it, to set one beside another).
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

import { startBrowser } from '../web/test/browser/harness.js';

const web = join(dirname(fileURLToPath(import.meta.url)), '..', 'web');
const [runsText = '5', ...given] = process.argv.slice(2);
const runs = Number(runsText);
const libraries = given.length > 0 ? given : [join(web, 'viewer', 'xwd-filter.js')];
// The picture generators as a classic script: their names become the page's.
const pictures = readFileSync(join(web, 'test', 'photos.js'), 'utf8').replace(/^export /gm, '');

// A page with `library` and the screen to save (globalThis.screen); resolves
// to the page and the screen's colour count.
async function pageWith(browser, library) {
    const page = await browser.newPage();
    await page.addScriptTag({ content: readFileSync(library, 'utf8') });
    await page.addScriptTag({ content: pictures });
    const colours = await page.evaluate(() => {
        const screen = photo('desktop', 1920, 1080);
        const window = photo('landscape', 800, 600);
        for (let y = 0; y < window.height; y++) {
            screen.data.set(window.data.subarray(y * 800 * 4, (y + 1) * 800 * 4), ((y + 200) * 1920 + 300) * 4);
        }
        globalThis.screenToSave = screen;
        return colourCount(screen);
    });
    return { page, colours };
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

const chromium = await startBrowser();
try {
    const pages = [];
    for (const library of libraries) {
        pages.push({ library, ...(await pageWith(chromium.browser, library)), times: [] });
    }
    for (const { page } of pages) {
        await timeSave(page);
    }
    for (let run = 0; run < runs; run++) {
        for (const entry of pages) {
            entry.times.push(await timeSave(entry.page));
        }
    }
    console.log(`1920 x 1080, ${pages[0].colours} colours, 8 bits, dithered; medians of ${runs}; ` +
        `Chromium ${await chromium.browser.version()}`);
    console.log('');
    console.log('| library | s | beside the first |');
    console.log('|---|---:|---:|');
    const first = median(pages[0].times);
    for (const { library, times } of pages) {
        console.log(`| ${library} | ${(median(times) / 1000).toFixed(2)} | ${(median(times) / first).toFixed(2)} |`);
    }
} finally {
    await chromium.stop();
}
