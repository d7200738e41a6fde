/** Bytes of a file: a Uint8Array (a Node Buffer is one), an ArrayBuffer or any view of one. */
export type FileBytes = Uint8Array | ArrayBuffer | ArrayBufferView;

/** Pixels as a canvas holds them: 4 bytes a pixel (red, green, blue, alpha), top row first. */
export interface RgbaImage {
    width: number;
    height: number;
    data: Uint8ClampedArray;
}

/** One header field as the file stores it. */
export interface HeaderField {
    /** The field's name in the format, such as "pixmap_format". */
    name: string;
    /** Its value; signed X10 fields keep their sign. */
    value: number;
    /** What the field is for. */
    meaning: string;
    /** The name of an enumerated value ("ZPixmap", "MSBFirst", "TrueColor"), or "". */
    valueName: string;
}

export interface XwdInfo {
    generation: 'X11' | 'X10';
    width: number;
    height: number;
    /** Significant bits of a pixel: pixmap_depth (X11) or display_planes (X10). */
    depth: number;
    /** The visual class by name (X10: the display type, read the same way). */
    visualClass: string;
    /** Bits per pixel of the rows the filter decodes to: 1 to 8 with a palette, or 32. */
    bitsPerPixel: number;
    /** Bytes of the decoded rows, as the filter reports them. */
    decodedSize: number;
    /** X11: the window name stored after the header; undefined for X10. */
    windowName: string | undefined;
    /** Every header field by name, with its value. */
    header: Record<string, number>;
    /** The enumerated fields by name, with the name of their value. */
    headerNames: Record<string, string>;
    /** Every header field in file order. */
    fields: HeaderField[];
}

export interface EncodeOptions {
    /**
     * Bits per pixel of the file: 1, 4, 8, 16, 24 or 32. X11 files of 16, 24 and 32 are
     * written with 32-bit pixels, X10 files with 8. Default: the smallest of 1, 8 and 24
     * that holds the image exactly (X10 stops at 8). An image with more colours than 16
     * (4 bits) or 256 (8 bits) gets a palette chosen for it.
     */
    depth?: 1 | 4 | 8 | 16 | 24 | 32;
    /**
     * When a palette has to be chosen: diffuse the error (true, the default) or map each
     * pixel to the nearest colour of the palette (false).
     */
    dither?: boolean;
    /** 'X11' (version 7, the default) or 'X10' (version 6). */
    generation?: 'X11' | 'X10';
    /**
     * Called while a palette is chosen ('palette': the rows counted, then the
     * rounds refining it) and the pixels are mapped onto it ('mapping': the
     * rows mapped), with (done, total, stage), about a hundred times a stage.
     * Saves that choose no palette do not call it. A throw fails the encode.
     */
    onProgress?: (done: number, total: number, stage: 'palette' | 'mapping') => void;
}

export interface DecodeOptions {
    /**
     * An array of exactly width * height * 4 bytes to decode into, for callers that decode
     * many files of one size; `data` of the result is then this array. Without it, a new one.
     */
    into?: Uint8ClampedArray;
    /** Called with (rows decoded, height) as the rows come, about a hundred times in all. */
    onProgress?: (rowsDone: number, height: number) => void;
}

/** One colour-map entry as the file stores it. */
export interface ColourMapEntry {
    /** Its position in the map: the pixel value that indexes it. */
    index: number;
    /** The entry's own pixel field. */
    pixel: number;
    /** 16-bit intensities. */
    red: number;
    green: number;
    blue: number;
    /** X11: DoRed (1), DoGreen (2) and DoBlue (4) as stored; X10 entries have none (null). */
    flags: number | null;
}

/** What the file stores at one pixel. */
export interface StoredPixel {
    x: number;
    y: number;
    /** The stored value, kept to the depth's bits, as libX11's XGetPixel reads it. */
    value: number;
    /** Files whose values index a palette: the colour-map entry `value` indexes, or null without one. */
    entry: ColourMapEntry | null;
    /** True and direct colour: the value split by the masks, each channel shifted down. */
    channels: { red: number; green: number; blue: number } | null;
    masks: { red: number; green: number; blue: number } | null;
    /** DirectColor with a colour map: the entry each channel indexes. */
    channelEntries: { red: ColourMapEntry | null; green: ColourMapEntry | null; blue: ColourMapEntry | null } | null;
}

export interface XwdInspector {
    info: XwdInfo;
    /** Every colour-map entry in file order. */
    colourMap: ColourMapEntry[];
    /** The stored value at (x, y); throws a RangeError outside the image. */
    pixelAt(x: number, y: number): StoredPixel;
}

/** Decodes an XWD file; rejects with an Error whose message is the reason. */
export function decode(bytes: FileBytes, options?: DecodeOptions): Promise<RgbaImage>;

/** Describes an XWD file from its header; rejects with an Error whose message is the reason. */
export function info(bytes: FileBytes): Promise<XwdInfo>;

/**
 * Reads what an XWD file stores, for showing it: its colour map and the value at any pixel.
 * Rejects with an Error whose message is the reason when the file is not one it can read.
 */
export function inspect(bytes: FileBytes): Promise<XwdInspector>;

/** Writes an image as an XWD file; alpha is dropped. Rejects with an Error whose message is the reason. */
export function encode(image: RgbaImage | { width: number; height: number; data: FileBytes },
    options?: EncodeOptions): Promise<Uint8Array>;

/** What the module holds between calls; for tests that prove a call left nothing behind. */
export function holdings(): Promise<{
    openFiles: number;
    palettes: number;
    memoryFiles: number;
    heapBytes: number;
}>;
