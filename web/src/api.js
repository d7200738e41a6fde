// The package's functions over the WebAssembly module. build_package.mjs
// puts this file after the module's loader (which defines
// createXwdFilterModule) and adds the exports: an ES module for Node and
// bundlers, and a classic script for pages opened from a local folder.

const RESULT_STATUS = 0; // word offsets into the module's WebResult record
const RESULT_WIDTH = 1;
const RESULT_HEIGHT = 2;
const RESULT_BYTES = 3;
const RESULT_SIZE = 4;
const RESULT_MESSAGE_OFFSET = 20;
const RESULT_MESSAGE_BYTES = 320;
const FLT_OK = 1;
const SAVE_DEPTHS = [1, 4, 8, 16, 24, 32];

let modulePromise = null;

// The module is instantiated on first use and kept.
function loadModule() {
    if (modulePromise === null) {
        modulePromise = createXwdFilterModule();
    }
    return modulePromise;
}

function bytesOf(input, what) {
    if (input instanceof Uint8Array) {
        return input;
    }
    if (input instanceof ArrayBuffer) {
        return new Uint8Array(input);
    }
    if (ArrayBuffer.isView(input)) {
        return new Uint8Array(input.buffer, input.byteOffset, input.byteLength);
    }
    throw new TypeError(`${what} must be a Uint8Array, an ArrayBuffer or a view of one`);
}

function messageOf(module, result) {
    const start = result + RESULT_MESSAGE_OFFSET;
    const text = module.HEAPU8.subarray(start, start + RESULT_MESSAGE_BYTES);
    const end = text.indexOf(0);
    return new TextDecoder().decode(text.subarray(0, end < 0 ? text.length : end));
}

// Runs `call(result)` with a fresh result record and hands `read` the
// bytes the record holds, its width and its height. Whatever happens, the
// record (with the bytes it holds) is freed before returning, and a failure
// is thrown as an Error with the module's reason.
function callWithResult(module, call, read) {
    const result = module._xwdWebNewResult();
    if (result === 0) {
        throw new Error('out of memory');
    }
    try {
        call(result);
        const words = module.HEAP32.subarray(result >> 2, (result >> 2) + 5);
        if (words[RESULT_STATUS] !== FLT_OK) {
            throw new Error(messageOf(module, result));
        }
        const start = words[RESULT_BYTES] >>> 0;
        return read(module.HEAPU8.slice(start, start + (words[RESULT_SIZE] >>> 0)),
            words[RESULT_WIDTH] >>> 0, words[RESULT_HEIGHT] >>> 0);
    } finally {
        module._xwdWebFreeResult(result);
    }
}

// The same with `file` as the input the module reads: it stays here and the
// module's kernel copies in what it reads, a read at a time.
function callOnFile(module, file, call, read) {
    module.xwdReadSource = (offset, pointer, count) => {
        module.HEAPU8.set(file.subarray(offset, offset + count), pointer);
    };
    try {
        return callWithResult(module, call, read);
    } finally {
        module.xwdReadSource = null;
    }
}

function checkProgress(onProgress) {
    if (onProgress !== undefined && typeof onProgress !== 'function') {
        throw new TypeError('decode: `onProgress` must be a function');
    }
    return onProgress;
}

function checkInto(into) {
    if (into !== undefined && !(into instanceof Uint8ClampedArray)) {
        throw new TypeError('decode: `into` must be a Uint8ClampedArray');
    }
    return into;
}

/**
 * Decodes an XWD file (X11 or X10) to RGBA pixels, top row first, every
 * pixel opaque: `{ width, height, data }`, ready for `new ImageData(...)`.
 * With `into`, an array of exactly width * height * 4 bytes, the pixels go
 * there and `data` is that array; otherwise `data` is a new array. With
 * `onProgress`, it is called with (rowsDone, height) as the rows come, about
 * a hundred times in all.
 */
async function decode(bytes, options) {
    const input = bytesOf(bytes, 'decode: the file');
    const into = checkInto(options?.into);
    const onProgress = checkProgress(options?.onProgress);
    const module = await loadModule();
    let target = null;
    let refusal = null;
    // The module asks for the array at the first row, once the filter has
    // checked the header, and hands over each converted row.
    let step = 1;
    module.xwdBeginImage = (width, height) => {
        step = Math.max(1, Math.ceil(height / 100));
        const length = width * height * 4;
        if (into !== undefined && into.length !== length) {
            refusal = new RangeError(`decode: \`into\` holds ${into.length} bytes; ${width} x ${height} RGBA pixels take ${length}`);
            return 0;
        }
        try {
            target = into ?? new Uint8ClampedArray(length);
        } catch {
            return 0;
        }
        return 1;
    };
    module.xwdDeliverRow = (rowIndex, pointer, byteCount) => {
        target.set(module.HEAPU8.subarray(pointer, pointer + byteCount), rowIndex * byteCount);
        if (onProgress !== undefined && (rowIndex + 1) % step === 0 && refusal === null) {
            // A throw must not cross the module's frames: kept, and thrown after.
            try {
                onProgress(rowIndex + 1, target.length / byteCount);
            } catch (error) {
                refusal = error;
            }
        }
    };
    try {
        const image = callOnFile(module, input, (result) => module._xwdWebDecode(input.length, result),
            (_, width, height) => ({ width, height, data: target }));
        if (refusal !== null) {
            throw refusal;
        }
        return image;
    } catch (error) {
        throw refusal ?? error;
    } finally {
        module.xwdBeginImage = null;
        module.xwdDeliverRow = null;
    }
}

function namedValue(fields, name) {
    const field = fields.find((entry) => entry.name === name);
    return field === undefined ? undefined : field;
}

/**
 * Describes an XWD file without decoding it: what the filter says (size and
 * the bits per pixel it decodes to) and every header field by name.
 */
async function info(bytes) {
    const input = bytesOf(bytes, 'info: the file');
    const module = await loadModule();
    const described = callOnFile(module, input, (result) => module._xwdWebInfo(input.length, result),
        (json) => JSON.parse(new TextDecoder().decode(json)));
    const x11 = described.generation === 'X11';
    const depthField = namedValue(described.fields, x11 ? 'pixmap_depth' : 'display_planes');
    const visualField = namedValue(described.fields, x11 ? 'visual_class' : 'display_type');
    const header = {};
    const headerNames = {};
    for (const field of described.fields) {
        header[field.name] = field.value;
        if (field.valueName !== '') {
            headerNames[field.name] = field.valueName;
        }
    }
    return {
        generation: described.generation,
        width: described.width,
        height: described.height,
        depth: depthField.value,
        visualClass: visualField.valueName,
        bitsPerPixel: described.bitsPerPixel,
        decodedSize: described.decodedSize,
        windowName: x11 ? described.windowName : undefined,
        header,
        headerNames,
        fields: described.fields,
    };
}

function checkImage(image) {
    if (image === null || typeof image !== 'object') {
        throw new TypeError('encode: the image must be { width, height, data }');
    }
    const { width, height } = image;
    if (!Number.isInteger(width) || !Number.isInteger(height) || width <= 0 || height <= 0) {
        throw new RangeError(`encode: width and height must be positive whole numbers (${width} x ${height})`);
    }
    const data = bytesOf(image.data, 'encode: the image data');
    if (data.length !== width * height * 4) {
        throw new RangeError(`encode: ${width} x ${height} RGBA pixels take ${width * height * 4} bytes, not ${data.length}`);
    }
    return data;
}

function checkOptions(options) {
    const { depth = 0, generation = 'X11', dither = true, onProgress } = options ?? {};
    if (depth !== 0 && !SAVE_DEPTHS.includes(depth)) {
        throw new RangeError(`encode: depth must be one of ${SAVE_DEPTHS.join(', ')} (not ${depth})`);
    }
    if (generation !== 'X11' && generation !== 'X10') {
        throw new RangeError(`encode: generation must be 'X11' or 'X10' (not ${generation})`);
    }
    if (typeof dither !== 'boolean') {
        throw new TypeError(`encode: dither must be true or false (not ${dither})`);
    }
    if (onProgress !== undefined && typeof onProgress !== 'function') {
        throw new TypeError('encode: `onProgress` must be a function');
    }
    return { depth, x10: generation === 'X10' ? 1 : 0, dither, onProgress };
}

/**
 * Writes RGBA pixels as an XWD file, as xwdconv writes it: X11 (or X10 with
 * `generation: 'X10'`) at `depth` 1, 4, 8 or 32 bits a pixel (16 and 24
 * are written with 32-bit pixels in X11 files, with 8 in X10 files). Alpha
 * is dropped. Without `depth`, the smallest of 1, 8 and 24 that holds the
 * image exactly. At 4 and 8 bits an image with more colours than the
 * palette holds gets a chosen palette, dithered unless `dither` is false.
 * With `onProgress`, it is called as that palette is chosen and the pixels
 * mapped onto it, with (done, total, stage), stage 'palette' or 'mapping',
 * about a hundred times a stage.
 */
async function encode(image, options) {
    const data = checkImage(image);
    const { depth, x10, dither, onProgress } = checkOptions(options);
    const module = await loadModule();
    const failure = { error: null };
    const rowBytes = image.width * 4;
    // The pixels stay here; the module copies in a row at a time.
    module.xwdEncodeRow = (y, pointer) => {
        module.HEAPU8.set(data.subarray(y * rowBytes, (y + 1) * rowBytes), pointer);
    };
    module.xwdQuantiser = quantiserHook(module, dither, onProgress, failure);
    try {
        return callWithResult(module,
            (result) => module._xwdWebEncode(image.width, image.height, depth, x10, result),
            (file) => file);
    } catch (error) {
        throw failure.error ?? error;
    } finally {
        module.xwdEncodeRow = null;
        module.xwdQuantiser = null;
    }
}

// What the module still holds: open kernel files, palettes, named memory
// files and heap bytes in use. For tests that prove a call leaves nothing.
async function holdings() {
    const module = await loadModule();
    const counts = module._malloc(16);
    try {
        module._xwdWebHoldings(counts);
        const [openFiles, palettes, memoryFiles, heapBytes] = module.HEAP32.subarray(counts >> 2, (counts >> 2) + 4);
        return { openFiles, palettes, memoryFiles, heapBytes };
    } finally {
        module._free(counts);
    }
}
