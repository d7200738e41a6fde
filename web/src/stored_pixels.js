// What a file stores: its colour map as written (16-bit intensities and
// flags) and the pixel value at a position, read from the file's bytes by
// the X11 image rules (those of XGetPixel): bitmap data by bitmap_unit,
// byte_order and bitmap_bit_order from bit xoffset on, XYPixmap planes most
// significant first, 4-bit pixels by byte_order's nibble order, 8- to
// 32-bit pixels by byte_order, every value kept to the depth's bits. X10
// rows are taken as stored, leftmost pixel in the most significant bits;
// X10 planes come least significant first.

const LSB_FIRST = 0;
const X11_ENTRY_BYTES = 12;
const X10_ENTRY_BYTES = 8;
const X11_XY_BITMAP = 0;
const X11_XY_PIXMAP = 1;
const X10_XY = 0;
const FILE_ENDS_EARLY = 'the file ends before its header, colour map or rows do';

function bigEndian(bytes, offset, count) {
    let value = 0;
    for (let i = 0; i < count; i++) {
        value = value * 256 + bytes[offset + i];
    }
    return value;
}

function littleEndian(bytes, offset, count) {
    let value = 0;
    for (let i = count - 1; i >= 0; i--) {
        value = value * 256 + bytes[offset + i];
    }
    return value;
}

// Entries as the file stores them, in file order: entry i is what value i
// indexes. X10 entries have no flags (null).
function readColourMap(bytes, x11, start, count) {
    const size = x11 ? X11_ENTRY_BYTES : X10_ENTRY_BYTES;
    if (start + count * size > bytes.length) {
        throw new Error(FILE_ENDS_EARLY);
    }
    const entries = [];
    for (let index = 0; index < count; index++) {
        const at = start + index * size;
        const word = x11 ? 4 : 2;
        entries.push({
            index,
            pixel: bigEndian(bytes, at, word),
            red: bigEndian(bytes, at + word, 2),
            green: bigEndian(bytes, at + word + 2, 2),
            blue: bigEndian(bytes, at + word + 4, 2),
            flags: x11 ? bytes[at + 10] : null,
        });
    }
    return entries;
}

// One bit of bitmap data: bit `bit` of the row at `rowStart`, in units of
// `unit` bits stored in `byteOrder` with their bits in `bitOrder`.
function bitmapBit(bytes, rowStart, bit, unit, byteOrder, bitOrder) {
    const unitBytes = unit >> 3;
    const inUnit = bit % unit;
    let byteIndex = inUnit >> 3;
    if (byteOrder !== bitOrder) {
        byteIndex = unitBytes - 1 - byteIndex;
    }
    const byte = bytes[rowStart + Math.floor(bit / unit) * unitBytes + byteIndex];
    const shift = bitOrder === LSB_FIRST ? inUnit & 7 : 7 - (inUnit & 7);
    return (byte >> shift) & 1;
}

// `count` bits from bit `bit` of the row at `rowStart`, most significant first.
function packedBits(bytes, rowStart, bit, count) {
    let value = 0;
    for (let i = bit; i < bit + count; i++) {
        value = value * 2 + ((bytes[rowStart + (i >> 3)] >> (7 - (i & 7))) & 1);
    }
    return value;
}

function depthMask(depth) {
    return depth >= 32 ? 0xFFFFFFFF : 2 ** depth - 1;
}

// A function of (x, y) to the stored value, and the bytes the pixels take.
function x11Reader(bytes, header, start) {
    const width = header.pixmap_width;
    const height = header.pixmap_height;
    const depth = header.pixmap_depth;
    const bpl = header.bytes_per_line;
    const { xoffset } = header;
    const unit = header.bitmap_unit;
    const byteOrder = header.byte_order;
    const bitOrder = header.bitmap_bit_order;
    const bpp = header.bits_per_pixel;
    const format = header.pixmap_format;
    const planeBytes = bpl * height;
    if (format === X11_XY_BITMAP || format === X11_XY_PIXMAP || bpp === 1) {
        const planes = format === X11_XY_PIXMAP ? depth : 1;
        return {
            extent: planeBytes * planes,
            read: (x, y) => {
                let value = 0;
                for (let plane = 0; plane < planes; plane++) {
                    const row = start + plane * planeBytes + y * bpl;
                    value = value * 2 + bitmapBit(bytes, row, x + xoffset, unit, byteOrder, bitOrder);
                }
                return value;
            },
        };
    }
    if (![4, 8, 16, 24, 32].includes(bpp)) {
        throw new Error(`pixels of ${bpp} bits cannot be read one by one`);
    }
    const mask = depthMask(depth);
    const ordered = byteOrder === LSB_FIRST ? littleEndian : bigEndian;
    return {
        extent: planeBytes,
        read: (x, y) => {
            const row = start + y * bpl;
            if (bpp === 4) {
                const byte = bytes[row + (x >> 1)];
                const high = (x & 1) === (byteOrder === LSB_FIRST ? 1 : 0);
                return (high ? byte >> 4 : byte & 15) & mask;
            }
            const value = ordered(bytes, row + x * (bpp >> 3), bpp >> 3);
            return mask === 0xFFFFFFFF ? value : value % (mask + 1);
        },
    };
}

function x10Reader(bytes, header, start) {
    const width = header.pixmap_width;
    const height = header.pixmap_height;
    const planes = header.display_planes;
    if (header.pixmap_format === X10_XY) {
        const rowBytes = Math.floor((width + 31) / 32) * 4;
        const planeBytes = rowBytes * height;
        return {
            extent: planeBytes * planes,
            read: (x, y) => {
                let value = 0;
                for (let plane = planes - 1; plane >= 0; plane--) {
                    value = value * 2 + packedBits(bytes, start + plane * planeBytes + y * rowBytes, x, 1);
                }
                return value;
            },
        };
    }
    const rowBytes = Math.floor((width * planes + 31) / 32) * 4;
    return {
        extent: rowBytes * height,
        read: (x, y) => packedBits(bytes, start + y * rowBytes, x * planes, planes),
    };
}

// The lowest set bit's position and the channel's value in `pixel`.
function channelOf(pixel, mask) {
    if (mask === 0) {
        return 0;
    }
    let shift = 0;
    while (((mask >>> shift) & 1) === 0) {
        shift++;
    }
    return ((pixel & mask) >>> shift);
}

/**
 * What the file stores, for inspecting it: `info` (as info() gives it),
 * `colourMap` (every entry as written) and `pixelAt(x, y)`, the stored
 * value there and what it means.
 */
async function inspect(bytes) {
    const input = new Uint8Array(bytesOf(bytes, 'inspect: the file'));
    const described = await info(input);
    const { header } = described;
    // The file's own faults first, in the words decode() uses for them.
    if (described.bitsPerPixel === 0) {
        throw new Error('the file has no bit planes, so no pixels to show');
    }
    if (described.width * described.height > input.length * 8) {
        throw new Error(FILE_ENDS_EARLY);
    }
    const x11 = described.generation === 'X11';
    const count = x11 ? header.ncolors : header.window_ncolors;
    const mapStart = header.header_size;
    const colourMap = readColourMap(input, x11, mapStart, Math.max(count, 0));
    const pixelStart = mapStart + colourMap.length * (x11 ? X11_ENTRY_BYTES : X10_ENTRY_BYTES);
    const reader = x11 ? x11Reader(input, header, pixelStart) : x10Reader(input, header, pixelStart);
    if (pixelStart + reader.extent > input.length) {
        throw new Error(FILE_ENDS_EARLY);
    }
    const masked = described.bitsPerPixel === 32;
    const masks = masked
        ? { red: header.red_mask >>> 0, green: header.green_mask >>> 0, blue: header.blue_mask >>> 0 } : null;
    const throughMap = masked && x11 && header.visual_class === 5 && colourMap.length > 0;
    // Bitmaps are black and white whatever map they carry.
    const mapIndexed = !masked && !(x11 && header.pixmap_format === X11_XY_BITMAP);
    const entryAt = (index) => (index < colourMap.length ? colourMap[index] : null);
    function pixelAt(x, y) {
        if (!Number.isInteger(x) || !Number.isInteger(y) || x < 0 || y < 0 ||
            x >= described.width || y >= described.height) {
            throw new RangeError(`pixelAt: (${x}, ${y}) is outside the ${described.width} x ${described.height} image`);
        }
        const value = reader.read(x, y);
        if (!masked) {
            return { x, y, value, entry: mapIndexed ? entryAt(value) : null, channels: null, masks: null, channelEntries: null };
        }
        const channels = {
            red: channelOf(value, masks.red),
            green: channelOf(value, masks.green),
            blue: channelOf(value, masks.blue),
        };
        const channelEntries = throughMap
            ? { red: entryAt(channels.red), green: entryAt(channels.green), blue: entryAt(channels.blue) } : null;
        return { x, y, value, entry: null, channels, masks, channelEntries };
    }
    return { info: described, colourMap, pixelAt };
}
