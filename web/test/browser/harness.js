// What the viewer's browser tests run on: a static server for web/viewer/
// on the loopback address, and Debian's Chromium, headless, with a fresh
// profile and downloads into a folder of the test's own. Both are stopped
// by the test that started them.
import { mkdtempSync, readFileSync, readdirSync, rmSync, statSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { extname, join, normalize, sep } from 'node:path';

import puppeteer from 'puppeteer-core';

import { webDir } from '../support.js';

export const viewerDir = join(webDir, 'viewer');
const CHROMIUM = process.env.CHROMIUM ?? '/usr/bin/chromium';
const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css' };

// Serves the viewer's files and nothing else; resolves to the server and
// its address.
export function startServer() {
    const server = createServer((request, response) => {
        const path = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
        const file = normalize(join(viewerDir, path === '/' ? 'index.html' : path));
        if (!file.startsWith(viewerDir + sep)) {
            response.writeHead(403).end();
            return;
        }
        try {
            const body = readFileSync(file);
            response.writeHead(200, { 'content-type': TYPES[extname(file)] ?? 'application/octet-stream' });
            response.end(body);
        } catch {
            response.writeHead(404).end();
        }
    });
    return new Promise((resolve, reject) => {
        server.once('error', reject);
        server.listen(0, '127.0.0.1', () => {
            resolve({ server, url: `http://127.0.0.1:${server.address().port}/` });
        });
    });
}

export async function startBrowser() {
    const profile = mkdtempSync(join(tmpdir(), 'xwd-viewer-profile-'));
    const downloads = mkdtempSync(join(tmpdir(), 'xwd-viewer-downloads-'));
    const args = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
        '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`];
    if (process.getuid?.() === 0) {
        args.push('--no-sandbox'); // Chromium refuses to run as root with its sandbox
    }
    const browser = await puppeteer.launch({ executablePath: CHROMIUM, headless: false, args });
    const session = await browser.target().createCDPSession();
    await session.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
    const stop = async () => {
        const process = browser.process();
        try {
            await browser.close();
        } finally {
            if (process && process.exitCode === null && process.signalCode === null) {
                process.kill('SIGKILL');
            }
            rmSync(profile, { recursive: true, force: true });
            rmSync(downloads, { recursive: true, force: true });
        }
    };
    return { browser, downloads, stop };
}

// The viewer served and opened in a page of a fresh Chromium, with a
// scratch folder for the test's files; `viewport` sizes the page when
// given. Errors thrown in the page are collected in `page.problems`.
// `close` stops all of it; when a step fails, what was started before it
// is stopped at once.
export async function openViewer(scratchPrefix, viewport) {
    const scratch = mkdtempSync(join(tmpdir(), scratchPrefix));
    let server;
    let chromium;
    const close = async () => {
        await chromium?.stop();
        await new Promise((resolve) => (server ? server.server.close(resolve) : resolve()));
        rmSync(scratch, { recursive: true, force: true });
    };
    try {
        server = await startServer();
        chromium = await startBrowser();
        const page = await chromium.browser.newPage();
        if (viewport) {
            await page.setViewport(viewport);
        }
        const problems = [];
        page.on('pageerror', (error) => problems.push(error));
        page.problems = problems;
        await page.goto(server.url);
        return { chromium, page, scratch, close };
    } catch (error) {
        await close();
        throw error;
    }
}

// The downloaded file called `name`, once Chromium has finished writing it;
// it is taken out of the folder, so that the next download of that name
// gets it again.
export async function downloaded(downloads, name, timeoutMs = 10000) {
    const path = join(downloads, name);
    const deadline = Date.now() + timeoutMs;
    while (Date.now() < deadline) {
        const partial = readdirSync(downloads).some((file) => file.endsWith('.crdownload'));
        try {
            if (!partial && statSync(path).size > 0) {
                const bytes = readFileSync(path);
                rmSync(path);
                return bytes;
            }
        } catch {
            // not there yet
        }
        await new Promise((resolve) => setTimeout(resolve, 50));
    }
    throw new Error(`${name} was not downloaded within ${timeoutMs} ms (folder: ${readdirSync(downloads)})`);
}

// Chooses `path` through the page's file input and waits until the page
// has shown it or said why not; resolves to the page's state.
export async function choose(page, path, timeoutMs = 10000) {
    const input = await page.$('#file-input');
    const before = await openedCount(page);
    await input.uploadFile(path);
    await waitForOpened(page, before + 1, timeoutMs);
    return page.evaluate(() => ({
        state: document.body.dataset.state,
        status: document.getElementById('status').textContent,
    }));
}

export function openedCount(page) {
    return page.evaluate(() => Number(document.body.dataset.opened || 0));
}

// Waits until the page has finished with `count` files in all.
export function waitForOpened(page, count, timeoutMs = 10000) {
    return page.waitForFunction((wanted) => Number(document.body.dataset.opened || 0) >= wanted,
        { timeout: timeoutMs }, count);
}

// The canvas's pixels, as { width, height, data }: drawn into a canvas of
// the test's own, as anything that reads the page's canvas would.
export async function canvasPixels(page) {
    const { width, height, pixels } = await page.evaluate(() => {
        const canvas = document.getElementById('picture');
        const copy = new OffscreenCanvas(canvas.width, canvas.height);
        const context = copy.getContext('2d');
        context.drawImage(canvas, 0, 0);
        const data = context.getImageData(0, 0, canvas.width, canvas.height).data;
        return { width: canvas.width, height: canvas.height, pixels: Array.from(data) };
    });
    return { width, height, data: Uint8Array.from(pixels) };
}
