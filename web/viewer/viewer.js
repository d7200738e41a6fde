// The viewer: XWD files decoded in a worker (decode-worker.js) and drawn
// into a canvas of the image's own size (the one with the id "picture"),
// shown zoomed by CSS with nearest-neighbour pixels; a probe that says what the file stores under
// the pointer; the colour map as swatches; the header beside them; several
// files open at once. PNG and JPEG files are taken in to be saved as XWD.
(function () {
    'use strict';

    const $ = (id) => document.getElementById(id);
    const input = $('file-input');
    const stage = $('stage');
    const viewport = $('viewport');
    const caption = $('caption');
    const header = $('header');
    const colourMapView = $('colour-map');
    const probeView = $('probe');
    const status = $('status');
    const progress = $('progress');
    const fileList = $('files');
    const zoomLevel = $('zoom-level');
    const savePng = $('save-png');
    const saveXwd = $('save-xwd');
    const depthChoice = $('xwd-depth');
    const generationChoice = $('xwd-generation');
    const ditherChoice = $('xwd-dither');

    // What one page may hold of one image: the RGBA pixels as one array
    // and a canvas of that many pixels (Chromium's limit is 2^28 pixels).
    const MAX_PIXEL_BYTES = 2 ** 30;
    const MAX_FILE_BYTES = 2 ** 30;
    const TILE_SIZE = 1024; // pixels across a tile of a large picture
    const SAVE_QUIET_MS = 1000; // a save shows its progress once it has taken this long
    const SAVE_BAND_BYTES = 4 * 2 ** 20; // the pixels go to the worker in bands of this size
    const SCROLL_BAR_ROOM = 16; // fit leaves room for the page's scroll bar, which the picture may bring
    const ZOOMS = [1 / 16, 1 / 8, 1 / 4, 1 / 2, 1, 2, 3, 4, 6, 8, 12, 16];

    const files = []; // { id, name, button, kind, info, colourMap, image, error }
    let shown = null;
    let zoom = 'fit';
    let nextId = 1;
    let serial = 0;
    let drawing = 0; // which draw is current; older ones stop

    let worker = startWorker();
    const waiting = new Map(); // id or serial: handler of the worker's answer

    function startWorker() {
        if (typeof XwdFilterSource === 'undefined' || typeof xwdViewerWorker === 'undefined') {
            return null;
        }
        const source = `const XwdFilter = ${XwdFilterSource};\n(${xwdViewerWorker.toString()})(self, XwdFilter, ${MAX_PIXEL_BYTES}, ${TILE_SIZE});\n`;
        const url = URL.createObjectURL(new Blob([source], { type: 'text/javascript' }));
        const started = new Worker(url);
        URL.revokeObjectURL(url);
        started.onmessage = ({ data }) => answered(data);
        // A worker that fails outside its own error handling is replaced:
        // the files it was reading are refused, the next ones go to a new one.
        started.onerror = (event) => {
            event.preventDefault();
            started.terminate();
            worker = startWorker();
            for (const file of files.filter((entry) => entry.pending && entry.finished)) {
                failed(file, `the decoder stopped: ${event.message || 'out of memory?'}`);
            }
            // and the save it was writing fails, so that the next one runs
            for (const [key, handler] of [...waiting].filter(([name]) => String(name).startsWith('encode-'))) {
                handler({ type: 'encode-failed', serial: Number(key.slice('encode-'.length)),
                    message: `the writer stopped: ${event.message || 'out of memory?'}` });
            }
        };
        return started;
    }

    function setState(state, message) {
        document.body.dataset.state = state;
        status.textContent = message;
    }

    function finishedOne() {
        // How many files the page has finished with, for scripts that drive it.
        document.body.dataset.opened = String(Number(document.body.dataset.opened || 0) + 1);
    }

    function baseName(name) {
        const dot = name.lastIndexOf('.');
        return dot > 0 ? name.slice(0, dot) : name;
    }

    function hex(value, digits) {
        return `0x${value.toString(16).toUpperCase().padStart(digits, '0')}`;
    }

    function colourText(red, green, blue) {
        return `#${[red, green, blue].map((c) => c.toString(16).padStart(2, '0')).join('')}`;
    }

    function isPictureFile(bytes) {
        const png = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];
        const jpeg = [0xff, 0xd8, 0xff];
        const startsWith = (signature) => signature.every((byte, i) => bytes[i] === byte);
        return startsWith(png) || startsWith(jpeg);
    }

    // ---- zoom and pan ----

    function scaleOf(file) {
        if (zoom !== 'fit') {
            return zoom;
        }
        const { width, height } = file.image;
        // The width the viewport may grow to (its figure's, its border aside)
        // and the height.
        const across = Math.max(1, viewport.parentElement.clientWidth - 2 - SCROLL_BAR_ROOM);
        const down = Math.max(1, parseFloat(getComputedStyle(viewport).maxHeight) - 2);
        const room = Math.min(16, across / width, down / height);
        // above 1:1, whole screen pixels an image pixel, so that all are the same size
        return room >= 1 ? Math.floor(room) : room;
    }

    function applyZoom(keepAt) {
        if (!shown || !shown.image) {
            zoomLevel.textContent = '';
            return;
        }
        const before = stage.clientWidth / Math.max(1, shown.image.width);
        const scale = scaleOf(shown);
        stage.style.width = `${shown.image.width * scale}px`;
        stage.style.height = `${shown.image.height * scale}px`;
        zoomLevel.textContent = zoom === 'fit' ? `fit (${Math.round(scale * 100)} %)` : `${Math.round(scale * 100)} %`;
        if (keepAt && before > 0) {
            // the image point under `keepAt` stays there
            const ratio = scale / before;
            viewport.scrollLeft = (viewport.scrollLeft + keepAt.x) * ratio - keepAt.x;
            viewport.scrollTop = (viewport.scrollTop + keepAt.y) * ratio - keepAt.y;
        }
        document.body.dataset.zoom = String(scale);
    }

    function setZoom(next, keepAt) {
        zoom = next;
        applyZoom(keepAt);
    }

    function stepZoom(direction, keepAt) {
        if (!shown || !shown.image) {
            return;
        }
        const current = scaleOf(shown);
        const next = direction > 0 ? ZOOMS.find((z) => z > current + 1e-9) : [...ZOOMS].reverse().find((z) => z < current - 1e-9);
        if (next !== undefined) {
            setZoom(next, keepAt);
        }
    }

    $('zoom-fit').addEventListener('click', () => setZoom('fit'));
    $('zoom-actual').addEventListener('click', () => setZoom(1));
    $('zoom-in').addEventListener('click', () => stepZoom(1));
    $('zoom-out').addEventListener('click', () => stepZoom(-1));
    window.addEventListener('resize', () => zoom === 'fit' && applyZoom());

    document.addEventListener('keydown', (event) => {
        if (event.ctrlKey || event.metaKey || event.altKey || event.target instanceof HTMLInputElement ||
            event.target instanceof HTMLSelectElement) {
            return;
        }
        const keys = { 0: () => setZoom('fit'), 1: () => setZoom(1), '+': () => stepZoom(1), '=': () => stepZoom(1), '-': () => stepZoom(-1) };
        if (keys[event.key]) {
            event.preventDefault();
            keys[event.key]();
        }
    });

    viewport.addEventListener('wheel', (event) => {
        if (!event.ctrlKey) {
            return; // plain wheel scrolls
        }
        event.preventDefault();
        const box = viewport.getBoundingClientRect();
        stepZoom(event.deltaY < 0 ? 1 : -1, { x: event.clientX - box.left, y: event.clientY - box.top });
    }, { passive: false });

    let pan = null;
    viewport.addEventListener('pointerdown', (event) => {
        if (event.button !== 0) {
            return;
        }
        pan = { x: event.clientX, y: event.clientY, left: viewport.scrollLeft, top: viewport.scrollTop, id: event.pointerId };
        viewport.setPointerCapture(event.pointerId);
        viewport.classList.add('panning');
    });
    viewport.addEventListener('pointermove', (event) => {
        if (pan && pan.id === event.pointerId) {
            viewport.scrollLeft = pan.left - (event.clientX - pan.x);
            viewport.scrollTop = pan.top - (event.clientY - pan.y);
        }
    });
    const endPan = () => {
        pan = null;
        viewport.classList.remove('panning');
    };
    viewport.addEventListener('pointerup', endPan);
    viewport.addEventListener('pointercancel', endPan);

    // ---- the probe ----

    function entryText(entry) {
        if (!entry) {
            return 'no colour-map entry';
        }
        const flags = entry.flags === null ? '' : ` flags ${entry.flags}` +
            ` (${['DoRed', 'DoGreen', 'DoBlue'].filter((_, bit) => entry.flags & (1 << bit)).join(' ') || 'none'})`;
        return `entry ${entry.index}: red ${hex(entry.red, 4)} green ${hex(entry.green, 4)} blue ${hex(entry.blue, 4)}${flags}`;
    }

    function storedText(pixel) {
        const digits = Math.max(2, Math.ceil((shown.info ? shown.info.depth : 8) / 4));
        const parts = [`value ${hex(pixel.value, digits)}`];
        if (pixel.channels) {
            for (const channel of ['red', 'green', 'blue']) {
                const through = pixel.channelEntries && pixel.channelEntries[channel];
                parts.push(`${channel} ${hex(pixel.channels[channel], 2)} (mask ${hex(pixel.masks[channel], 6)})` +
                    (pixel.channelEntries ? ` → ${entryText(through)}` : ''));
            }
        } else {
            parts.push(entryText(pixel.entry));
        }
        return parts.join(' · ');
    }

    function showProbe(x, y, pixel) {
        const at = (y * shown.image.width + x) * 4;
        const data = shown.image.data;
        const colour = colourText(data[at], data[at + 1], data[at + 2]);
        const swatch = document.createElement('span');
        swatch.className = 'swatch';
        swatch.style.background = colour;
        const text = document.createElement('span');
        text.textContent = ` x ${x}, y ${y} · ${colour}` + (pixel ? ` · ${storedText(pixel)}` : '');
        probeView.replaceChildren(swatch, text);
        Object.assign(probeView.dataset, { x: String(x), y: String(y), colour });
        if (pixel) {
            probeView.dataset.value = String(pixel.value);
            probeView.dataset.entry = pixel.entry ? String(pixel.entry.index) : '';
        } else {
            delete probeView.dataset.value;
            delete probeView.dataset.entry;
        }
    }

    function clearProbe() {
        probeView.replaceChildren();
        for (const key of Object.keys(probeView.dataset)) {
            delete probeView.dataset[key];
        }
    }

    stage.addEventListener('pointermove', (event) => {
        if (!shown || !shown.image || pan) {
            return;
        }
        const box = stage.getBoundingClientRect();
        const x = Math.floor((event.clientX - box.left) * shown.image.width / box.width);
        const y = Math.floor((event.clientY - box.top) * shown.image.height / box.height);
        if (x < 0 || y < 0 || x >= shown.image.width || y >= shown.image.height) {
            return;
        }
        if (shown.kind !== 'xwd') {
            showProbe(x, y, null);
            return;
        }
        const file = shown;
        serial += 1;
        const asked = serial;
        waiting.set(`probe-${asked}`, (answer) => {
            if (asked === serial && shown === file) {
                showProbe(x, y, answer.pixel);
            }
        });
        worker.postMessage({ type: 'probe', id: file.id, x, y, serial: asked });
    });

    // ---- header and colour map ----

    function cell(row, text, className) {
        const td = document.createElement('td');
        td.textContent = text;
        if (className) {
            td.className = className;
        }
        row.appendChild(td);
    }

    function valueText(field) {
        if (field.valueName) {
            return `${field.value} (${field.valueName})`;
        }
        if (field.name.endsWith('_mask')) {
            return `0x${field.value.toString(16).toUpperCase()}`;
        }
        return String(field.value);
    }

    function describeHeader(described) {
        const table = document.createElement('table');
        const summary = [
            ['generation', described.generation],
            ['size', `${described.width} × ${described.height}`],
            ['depth', `${described.depth} bits, ${described.visualClass}`],
            ['decoded as', described.bitsPerPixel <= 8
                ? `${described.bitsPerPixel}-bit palette indices` : '32-bit colour'],
        ];
        if (described.windowName) {
            summary.push(['window name', described.windowName]);
        }
        const addRow = (name, value, meaning) => {
            const row = table.insertRow();
            const th = document.createElement('th');
            th.textContent = name;
            row.appendChild(th);
            cell(row, value, 'value');
            cell(row, meaning, 'meaning');
        };
        for (const [name, value] of summary) {
            addRow(name, value, '');
        }
        for (const field of described.fields) {
            addRow(field.name, valueText(field), field.meaning);
        }
        header.replaceChildren(table);
    }

    const MAX_SWATCHES = 4096;

    function describeColourMap(entries) {
        if (!entries || entries.length === 0) {
            colourMapView.replaceChildren();
            return;
        }
        const title = document.createElement('h2');
        title.textContent = `Colour map: ${entries.length} entries`;
        const info = document.createElement('p');
        info.textContent = 'Point at a swatch for its entry.';
        const grid = document.createElement('div');
        grid.className = 'swatches';
        for (const entry of entries.slice(0, MAX_SWATCHES)) {
            const swatch = document.createElement('span');
            const colour = colourText(entry.red >> 8, entry.green >> 8, entry.blue >> 8);
            swatch.style.background = colour;
            swatch.dataset.index = String(entry.index);
            swatch.title = `${entry.index}: ${colour}`;
            grid.appendChild(swatch);
        }
        grid.addEventListener('pointerover', (event) => {
            const index = event.target.dataset && event.target.dataset.index;
            if (index !== undefined) {
                const entry = entries[Number(index)];
                info.textContent = `${colourText(entry.red >> 8, entry.green >> 8, entry.blue >> 8)} · ${entryText(entry)}`;
            }
        });
        const parts = [title, info, grid];
        if (entries.length > MAX_SWATCHES) {
            const more = document.createElement('p');
            more.textContent = `The first ${MAX_SWATCHES} are shown.`;
            parts.push(more);
        }
        colourMapView.replaceChildren(...parts);
    }

    // ---- drawing ----

    // Each file has its own canvas of the image's size, which shows an
    // ImageBitmap as it is: made off the page's thread (by the worker, or
    // by createImageBitmap) and handed over without a copy. A picture
    // larger than a tile is shown through tile canvases instead, added one
    // a frame: the first paint of a canvas copies all of it, and a copy of
    // a large one would stop the page's timers.
    function bitmapCanvas(bitmap, className) {
        const element = document.createElement('canvas');
        element.width = bitmap.width;
        element.height = bitmap.height;
        if (className) {
            element.className = className;
        }
        element.getContext('bitmaprenderer').transferFromImageBitmap(bitmap);
        return element;
    }

    async function makeView(image) {
        const bitmap = await (image.bitmap ?? createImageBitmap(new ImageData(image.data, image.width, image.height)));
        image.bitmap = null;
        const picture = bitmapCanvas(bitmap);
        picture.setAttribute('aria-label', 'The picture, one canvas pixel for each pixel of the file');
        const tiles = (image.tiles ?? []).map(({ x, y, bitmap: part }) => {
            const place = {
                left: `${100 * x / image.width}%`,
                top: `${100 * y / image.height}%`,
                width: `${100 * part.width / image.width}%`,
                height: `${100 * part.height / image.height}%`,
            };
            const tile = bitmapCanvas(part, 'tile'); // the bitmap is given up here
            Object.assign(tile.style, place);
            return tile;
        });
        image.tiles = null;
        return { picture, tiles };
    }

    const nextFrame = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));

    // Shows `file`'s picture; resolves to false when another draw has begun.
    async function draw(file) {
        drawing += 1;
        const mine = drawing;
        file.view = file.view ?? await makeView(file.image);
        if (mine !== drawing) {
            return false;
        }
        const { picture, tiles } = file.view;
        picture.id = 'picture';
        stage.classList.toggle('tiled', tiles.length > 0);
        stage.replaceChildren(picture);
        for (const tile of tiles) {
            stage.appendChild(tile);
            await nextFrame();
            if (mine !== drawing) {
                return false;
            }
        }
        return true;
    }

    function clearView() {
        drawing += 1;
        stage.replaceChildren();
        stage.style.width = '';
        stage.style.height = '';
        caption.textContent = '';
        header.replaceChildren();
        colourMapView.replaceChildren();
        clearProbe();
        zoomLevel.textContent = '';
        savePng.disabled = true;
        saveXwd.disabled = true;
    }

    async function show(file) {
        shown = file;
        for (const entry of files) {
            entry.button.setAttribute('aria-current', String(entry === file));
        }
        clearView();
        if (file.error) {
            setState('error', `${file.name} cannot be shown: ${file.error}`);
            return;
        }
        if (file.info) {
            describeHeader(file.info);
            describeColourMap(file.colourMap);
        }
        if (!file.image) {
            setState('busy', `Decoding ${file.name}…`);
            return;
        }
        applyZoom();
        const complete = await draw(file);
        if (!complete || shown !== file) {
            return;
        }
        caption.textContent = `${file.name}: ${file.image.width} × ${file.image.height}` +
            (file.info ? `, XWD ${file.info.generation}` : `, ${file.type || 'picture'}`);
        savePng.disabled = false;
        saveXwd.disabled = false;
        setState('shown', `Showing ${file.name}.`);
    }

    // ---- opening ----

    function addFile(name) {
        const file = { id: nextId++, name, kind: 'xwd', pending: true };
        const item = document.createElement('li');
        file.button = document.createElement('button');
        file.button.type = 'button';
        file.button.textContent = name;
        file.button.addEventListener('click', () => show(file));
        item.appendChild(file.button);
        fileList.appendChild(item);
        files.push(file);
        return file;
    }

    function showProgress(done, total) {
        progress.hidden = total === 0;
        progress.value = total === 0 ? 0 : done / total;
    }

    function failed(file, message) {
        file.pending = false;
        file.error = message;
        file.button.classList.add('failed');
        showProgress(0, 0);
        inspectorsDone(file);
        if (shown === file) {
            show(file);
        }
        file.finished();
    }

    function inspectorsDone(file) {
        waiting.delete(file.id);
        worker.postMessage({ type: 'close', id: file.id });
    }

    function answered(message) {
        if (message.type === 'encoded' || message.type === 'encode-failed' || message.type === 'encode-progress') {
            // the save's handler stays for its progress and goes at its end
            waiting.get(`encode-${message.serial}`)?.(message);
            return;
        }
        if (message.type === 'probe') {
            const handler = waiting.get(`probe-${message.serial}`);
            waiting.delete(`probe-${message.serial}`);
            if (handler) {
                handler(message);
            }
            return;
        }
        const handler = waiting.get(message.id);
        if (handler) {
            handler(message);
        }
    }

    // Reads `blob` in the worker; resolves once it is shown or refused.
    function openXwd(file, bytes) {
        return new Promise((resolve) => {
            file.finished = () => {
                finishedOne();
                resolve();
            };
            waiting.set(file.id, async (message) => {
                if (message.type === 'described') {
                    file.info = message.info;
                    file.colourMap = message.colourMap;
                    if (shown === file) {
                        describeHeader(file.info);
                        describeColourMap(file.colourMap);
                    }
                } else if (message.type === 'progress') {
                    showProgress(message.done, message.total);
                    if (shown === file) {
                        setState('busy', `Decoding ${file.name}: ${Math.round(100 * message.done / message.total)} %`);
                    }
                } else if (message.type === 'decoded') {
                    file.pending = false;
                    file.image = {
                        width: message.width,
                        height: message.height,
                        data: new Uint8ClampedArray(message.data),
                        bitmap: message.bitmap,
                        tiles: message.tiles,
                    };
                    showProgress(0, 0);
                    if (shown === file) {
                        await show(file);
                    }
                    file.finished();
                } else if (message.type === 'failed') {
                    failed(file, message.message);
                }
            });
            worker.postMessage({ type: 'open', id: file.id, bytes }, [bytes]);
        });
    }

    async function openPicture(file, blob) {
        try {
            const bitmap = await createImageBitmap(blob, { premultiplyAlpha: 'none', colorSpaceConversion: 'none' });
            try {
                const scratch = new OffscreenCanvas(bitmap.width, bitmap.height);
                const drawn = scratch.getContext('2d');
                drawn.drawImage(bitmap, 0, 0);
                const { data } = drawn.getImageData(0, 0, bitmap.width, bitmap.height);
                file.image = { width: bitmap.width, height: bitmap.height, data };
            } finally {
                bitmap.close();
            }
            file.pending = false;
            await show(file);
        } catch (error) {
            file.pending = false;
            file.error = error && error.message ? error.message : String(error);
            file.button.classList.add('failed');
            if (shown === file) {
                await show(file);
            }
        }
        finishedOne();
    }

    async function open(blob) {
        const file = addFile(blob.name);
        file.type = blob.type;
        await show(file);
        setState('busy', `Reading ${blob.name}…`);
        if (blob.size > MAX_FILE_BYTES) {
            file.pending = false;
            file.error = `the file has ${Math.ceil(blob.size / 2 ** 20)} MiB, more than the ${MAX_FILE_BYTES / 2 ** 20} MiB this page reads`;
            await show(file);
            finishedOne();
            return;
        }
        let bytes;
        try {
            bytes = await blob.arrayBuffer();
        } catch (error) {
            file.pending = false;
            file.error = `it cannot be read (${error.message})`;
            await show(file);
            finishedOne();
            return;
        }
        if (isPictureFile(new Uint8Array(bytes, 0, Math.min(8, bytes.byteLength)))) {
            file.kind = 'picture';
            await openPicture(file, blob);
        } else {
            await openXwd(file, bytes);
        }
    }

    let queue = Promise.resolve(); // files are read in the order given; the last one is shown
    function openAll(list) {
        for (const blob of list) {
            queue = queue.then(() => open(blob));
        }
        return queue;
    }

    // ---- saving ----

    function download(blob, name) {
        const link = document.createElement('a');
        link.href = URL.createObjectURL(blob);
        link.download = name;
        document.body.appendChild(link);
        link.click();
        link.remove();
        setTimeout(() => URL.revokeObjectURL(link.href), 60000);
    }

    savePng.addEventListener('click', () => {
        const name = `${baseName(shown.name)}.png`;
        $('picture').toBlob((blob) => {
            if (blob) {
                download(blob, name);
                setState('shown', `Saved ${name}.`);
            } else {
                setState('save-error', `${name} cannot be written.`);
            }
        }, 'image/png');
    });

    // Saves as XWD run in the worker one at a time, in the order asked: a
    // save asked for while another runs waits for it, and says so. A save
    // that takes longer than SAVE_QUIET_MS shows how far it is.
    let saving = Promise.resolve();
    let savesAsked = 0;
    let savesDone = 0;

    function saveStageText(stage) {
        return stage === 'palette' ? 'choosing its palette' : 'mapping its pixels';
    }

    function runSave({ name, image, options }) {
        return new Promise((resolve) => {
            serial += 1;
            const asked = serial;
            let latest = null;
            let showing = false;
            const reveal = () => {
                showing = true;
                if (latest !== null) {
                    showSaveProgress(latest);
                }
            };
            const showSaveProgress = ({ stage, done, total }) => {
                // The palette is the first half of the bar, the mapping the second.
                showProgress((stage === 'palette' ? 0 : 1) + done / total, 2);
                setState('busy', `Writing ${name}: ${saveStageText(stage)}, ${Math.round(100 * done / total)} %` +
                    (savesAsked - savesDone > 1 ? ` (${savesAsked - savesDone - 1} more waiting)` : ''));
            };
            const quiet = setTimeout(reveal, SAVE_QUIET_MS);
            setState('busy', `Writing ${name}…`);
            waiting.set(`encode-${asked}`, (message) => {
                if (message.type === 'encode-progress') {
                    latest = message;
                    if (showing) {
                        showSaveProgress(message);
                    }
                    return;
                }
                clearTimeout(quiet);
                waiting.delete(`encode-${asked}`);
                showProgress(0, 0);
                if (message.type === 'encoded') {
                    download(new Blob([message.bytes], { type: 'image/x-xwindowdump' }), name);
                    setState('shown', `Saved ${name} (${message.bytes.length} bytes).`);
                } else {
                    // The picture stays; only this save failed.
                    setState('save-error', `${name} cannot be written: ${message.message}`);
                }
                finishedSave();
                resolve();
            });
            sendForSave(asked, image, options);
        });
    }

    // The pixels go to the worker in bands, each copied and transferred in
    // a task of its own: one copy of a large picture in one message would
    // hold the page for tens of milliseconds, more on a busy machine.
    async function sendForSave(asked, image, options) {
        worker.postMessage({ type: 'encode-begin', serial: asked, width: image.width, height: image.height, options });
        for (let offset = 0; offset < image.data.length; offset += SAVE_BAND_BYTES) {
            const band = image.data.slice(offset, offset + SAVE_BAND_BYTES);
            worker.postMessage({ type: 'encode-band', serial: asked, offset, band }, [band.buffer]);
            await new Promise((resolve) => setTimeout(resolve, 0));
        }
        worker.postMessage({ type: 'encode', serial: asked });
    }

    function finishedSave() {
        // How many saves the page has finished, for scripts that drive it.
        document.body.dataset.saved = String(Number(document.body.dataset.saved || 0) + 1);
    }

    saveXwd.addEventListener('click', () => {
        const { image } = shown;
        const job = {
            name: `${baseName(shown.name)}.xwd`,
            image: { width: image.width, height: image.height, data: image.data },
            options: { depth: Number(depthChoice.value), generation: generationChoice.value, dither: ditherChoice.checked },
        };
        const ahead = savesAsked - savesDone; // saves running or waiting before this one
        savesAsked += 1;
        if (ahead > 0) {
            setState('busy', `${job.name} will be written when the save under way has finished ` +
                `(${ahead} ahead of it).`);
        }
        saving = saving.then(() => runSave(job)).then(() => {
            savesDone += 1;
        });
    });

    input.addEventListener('change', () => {
        openAll(Array.from(input.files)).then(() => {
            input.value = ''; // choosing the same file again opens it again
        });
    });

    document.addEventListener('dragover', (event) => {
        event.preventDefault();
        document.body.classList.add('dragging');
    });
    document.addEventListener('dragleave', (event) => {
        if (event.relatedTarget === null) {
            document.body.classList.remove('dragging');
        }
    });
    document.addEventListener('drop', (event) => {
        event.preventDefault();
        document.body.classList.remove('dragging');
        openAll(Array.from(event.dataTransfer.files));
    });

    if (worker === null) {
        setState('error', 'xwd-filter.js is missing: build it with scripts/build-web.sh.');
        input.disabled = true;
    }
})();
