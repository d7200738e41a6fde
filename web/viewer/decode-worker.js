// The viewer's worker: it reads, decodes and inspects the files, and writes
// saved XWD files, so that the page stays responsive whatever their size.
// The page starts it from a Blob of XwdFilterSource and this function's
// text (viewer.js), which works from a local folder as well as a server.
//
// Messages in: { type: 'open', id, bytes } (an ArrayBuffer, transferred),
// { type: 'probe', id, x, y, serial }, { type: 'close', id },
// { type: 'encode-begin', serial, width, height, options }, then the
// pixels as { type: 'encode-band', serial, offset, band } (a Uint8ClampedArray,
// transferred), then { type: 'encode', serial }.
// Messages out: { type: 'described', id, info, colourMap },
// { type: 'progress', id, done, total }, { type: 'decoded', id, width,
// height, data, bitmap, tiles: [{ x, y, bitmap }] } (transferred), { type: 'failed', id, message },
// { type: 'probe', id, serial, pixel }, { type: 'encode-progress', serial,
// stage, done, total } while a palette is chosen ('palette') and the pixels
// mapped onto it ('mapping'), then { type: 'encoded', serial, bytes } or
// { type: 'encode-failed', serial, message }.
// eslint-disable-next-line no-unused-vars
function xwdViewerWorker(scope, XwdFilter, maxPixelBytes, tileSize) {
    'use strict';

    const inspectors = new Map(); // id: what inspect() gave, for the probe

    function reason(error) {
        return error && error.message ? error.message : String(error);
    }

    async function open({ id, bytes }) {
        try {
            const file = new Uint8Array(bytes);
            // A file the probe cannot read is still shown if it decodes;
            // one that does not decode is refused with decode()'s reason.
            const inspected = await XwdFilter.inspect(file).catch(() => null);
            const described = inspected ? inspected.info : await XwdFilter.info(file).catch(() => null);
            if (described) {
                const { width, height } = described;
                // (without the probe's reading, decode() checks the size itself, in its own words)
                if (inspected && width * height * 4 > maxPixelBytes) {
                    throw new Error(`${width} × ${height} pixels take ${Math.ceil(width * height * 4 / 2 ** 20)} MiB, ` +
                        `more than the ${maxPixelBytes / 2 ** 20} MiB this page shows`);
                }
                if (inspected) {
                    inspectors.set(id, inspected);
                }
                scope.postMessage({ type: 'described', id, info: described, colourMap: inspected ? inspected.colourMap : [] });
            }
            const image = await XwdFilter.decode(file, {
                onProgress: (done, total) => scope.postMessage({ type: 'progress', id, done, total }),
            });
            // What the page shows is made here, off the page's thread.
            const whole = new ImageData(image.data, image.width, image.height);
            const bitmap = await createImageBitmap(whole);
            const tiles = await tilesOf(whole);
            const data = image.data.buffer;
            scope.postMessage({ type: 'decoded', id, width: image.width, height: image.height, data, bitmap, tiles },
                [data, bitmap, ...tiles.map((tile) => tile.bitmap)]);
        } catch (error) {
            inspectors.delete(id);
            scope.postMessage({ type: 'failed', id, message: reason(error) });
        }
    }

    // A picture larger than a tile is also cut into tiles (none for a small one).
    async function tilesOf(whole) {
        const tiles = [];
        if (whole.width <= tileSize && whole.height <= tileSize) {
            return tiles;
        }
        for (let y = 0; y < whole.height; y += tileSize) {
            for (let x = 0; x < whole.width; x += tileSize) {
                const width = Math.min(tileSize, whole.width - x);
                const height = Math.min(tileSize, whole.height - y);
                tiles.push({ x, y, bitmap: await createImageBitmap(whole, x, y, width, height) });
            }
        }
        return tiles;
    }

    function probe({ id, x, y, serial }) {
        const inspected = inspectors.get(id);
        let pixel = null;
        try {
            pixel = inspected ? inspected.pixelAt(x, y) : null;
        } catch {
            pixel = null; // a position just off the picture
        }
        scope.postMessage({ type: 'probe', id, serial, pixel });
    }

    const saves = new Map(); // serial: the picture being sent for a save, and its options

    function beginSave({ serial, width, height, options }) {
        try {
            saves.set(serial, { image: { width, height, data: new Uint8ClampedArray(width * height * 4) }, options });
        } catch (error) {
            saves.set(serial, { error });
        }
    }

    function addBand({ serial, offset, band }) {
        const save = saves.get(serial);
        if (save && save.image) {
            save.image.data.set(band, offset);
        }
    }

    async function encode({ serial }) {
        const { image, options, error: refused } = saves.get(serial) ?? { error: new Error('its pixels did not arrive') };
        saves.delete(serial);
        if (refused) {
            scope.postMessage({ type: 'encode-failed', serial, message: reason(refused) });
            return;
        }
        try {
            const bytes = await XwdFilter.encode(image, {
                ...options,
                onProgress: (done, total, stage) => scope.postMessage({ type: 'encode-progress', serial, stage, done, total }),
            });
            scope.postMessage({ type: 'encoded', serial, bytes }, [bytes.buffer]);
        } catch (error) {
            scope.postMessage({ type: 'encode-failed', serial, message: reason(error) });
        }
    }

    scope.onmessage = ({ data: message }) => {
        if (message.type === 'open') {
            open(message);
        } else if (message.type === 'probe') {
            probe(message);
        } else if (message.type === 'close') {
            inspectors.delete(message.id);
        } else if (message.type === 'encode-begin') {
            beginSave(message);
        } else if (message.type === 'encode-band') {
            addBand(message);
        } else if (message.type === 'encode') {
            encode(message);
        }
    };
}
