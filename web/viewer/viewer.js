// The viewer: XWD files drawn into a canvas with their header beside them,
// PNG and JPEG files taken in to be saved as XWD. Everything happens in this
// page, through the XwdFilter functions that xwd-filter.js defines.
(function () {
    'use strict';

    const input = document.getElementById('file-input');
    const canvas = document.getElementById('picture');
    const context = canvas.getContext('2d', { willReadFrequently: true });
    const caption = document.getElementById('caption');
    const header = document.getElementById('header');
    const status = document.getElementById('status');
    const savePng = document.getElementById('save-png');
    const saveXwd = document.getElementById('save-xwd');
    const depthChoice = document.getElementById('xwd-depth');
    const generationChoice = document.getElementById('xwd-generation');

    let shownName = null; // the file name the saved files are named after
    let queue = Promise.resolve(); // one file at a time, in the order given

    function setState(state, message) {
        document.body.dataset.state = state;
        status.textContent = message;
    }

    function baseName(name) {
        const dot = name.lastIndexOf('.');
        return dot > 0 ? name.slice(0, dot) : name;
    }

    function isPictureFile(bytes) {
        const png = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];
        const jpeg = [0xff, 0xd8, 0xff];
        const startsWith = (signature) => signature.every((byte, i) => bytes[i] === byte);
        return startsWith(png) || startsWith(jpeg);
    }

    function draw(image) {
        canvas.width = image.width;
        canvas.height = image.height;
        context.putImageData(new ImageData(image.data, image.width, image.height), 0, 0);
    }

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
        for (const [name, value] of summary) {
            const row = table.insertRow();
            const th = document.createElement('th');
            th.textContent = name;
            row.appendChild(th);
            cell(row, value, 'value');
            cell(row, '', 'meaning');
        }
        for (const field of described.fields) {
            const row = table.insertRow();
            const th = document.createElement('th');
            th.textContent = field.name;
            row.appendChild(th);
            cell(row, valueText(field), 'value');
            cell(row, field.meaning, 'meaning');
        }
        header.replaceChildren(table);
    }

    function clearView() {
        canvas.width = 0;
        canvas.height = 0;
        caption.textContent = '';
        header.replaceChildren();
        shownName = null;
        savePng.disabled = true;
        saveXwd.disabled = true;
    }

    async function showXwd(name, bytes) {
        const described = await XwdFilter.info(bytes);
        const image = await XwdFilter.decode(bytes);
        draw(image);
        describeHeader(described);
        caption.textContent = `${name}: ${image.width} × ${image.height}, XWD ${described.generation}`;
    }

    async function showPicture(name, file) {
        const bitmap = await createImageBitmap(file, {
            premultiplyAlpha: 'none',
            colorSpaceConversion: 'none',
        });
        try {
            canvas.width = bitmap.width;
            canvas.height = bitmap.height;
            context.clearRect(0, 0, bitmap.width, bitmap.height);
            context.drawImage(bitmap, 0, 0);
        } finally {
            bitmap.close();
        }
        header.replaceChildren();
        caption.textContent = `${name}: ${canvas.width} × ${canvas.height}, ${file.type || 'picture'}`;
    }

    async function open(file) {
        setState('busy', `Reading ${file.name}…`);
        clearView();
        try {
            const bytes = new Uint8Array(await file.arrayBuffer());
            if (isPictureFile(bytes)) {
                await showPicture(file.name, file);
            } else {
                await showXwd(file.name, bytes);
            }
            shownName = file.name;
            savePng.disabled = false;
            saveXwd.disabled = false;
            setState('shown', `Showing ${file.name}.`);
        } catch (error) {
            clearView();
            setState('error', `${file.name} cannot be shown: ${error && error.message ? error.message : error}`);
        }
        // How many files the page has finished with, for scripts that drive it.
        document.body.dataset.opened = String(Number(document.body.dataset.opened || 0) + 1);
    }

    function openAll(files) {
        for (const file of files) {
            queue = queue.then(() => open(file));
        }
        return queue;
    }

    function download(blob, name) {
        const link = document.createElement('a');
        link.href = URL.createObjectURL(blob);
        link.download = name;
        document.body.appendChild(link);
        link.click();
        link.remove();
        setTimeout(() => URL.revokeObjectURL(link.href), 60000);
    }

    function currentImage() {
        return context.getImageData(0, 0, canvas.width, canvas.height);
    }

    savePng.addEventListener('click', () => {
        const name = `${baseName(shownName)}.png`;
        canvas.toBlob((blob) => {
            if (blob) {
                download(blob, name);
                setState('shown', `Saved ${name}.`);
            } else {
                setState('save-error', `${name} cannot be written.`);
            }
        }, 'image/png');
    });

    saveXwd.addEventListener('click', async () => {
        const name = `${baseName(shownName)}.xwd`;
        try {
            const file = await XwdFilter.encode(currentImage(), {
                depth: Number(depthChoice.value),
                generation: generationChoice.value,
            });
            download(new Blob([file], { type: 'image/x-xwindowdump' }), name);
            setState('shown', `Saved ${name} (${file.length} bytes).`);
        } catch (error) {
            // The picture stays; only this save failed.
            setState('save-error', `${name} cannot be written: ${error.message}`);
        }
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

    if (typeof XwdFilter === 'undefined') {
        setState('error', 'xwd-filter.js is missing: build it with scripts/build-web.sh.');
        input.disabled = true;
    }
})();
