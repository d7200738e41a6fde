// Palettes for 4- and 8-bit saves of images with more colours than the
// palette holds: image-q (bundled beside this file as ImageQ) chooses the
// colours and maps the image onto them, by Atkinson's error diffusion or,
// without dithering, to the nearest colour. The module asks for it through
// Module.xwdQuantise at the point where the native host would ask
// libimagequant. The methods are those that came closest to the pictures
// in scripts/palette_quality.mjs (README.md has the numbers): the neural
// network's palette at 256 colours, Wu's at 16, where the network does
// worse; Atkinson's diffusion, which spreads three quarters of the error,
// beat Floyd-Steinberg's on every picture.

// Plain RGB distance: the error of the result is measured per channel.
const QUANTISE_DISTANCE = 'euclidean';

function paletteMethod(maxColours) {
    return maxColours > 16 ? 'neuquant-float' : 'wuquant';
}

/**
 * Chooses at most `maxColours` colours for `rgba` (width * height * 4 bytes)
 * and maps every pixel to one: { indices: Uint8Array (one a pixel),
 * palette: [[red, green, blue], ...] }.
 */
function quantiseRgba(rgba, width, height, maxColours, dither) {
    const picture = ImageQ.utils.PointContainer.fromUint8Array(rgba, width, height);
    const chosen = ImageQ.buildPaletteSync([picture], {
        colorDistanceFormula: QUANTISE_DISTANCE,
        paletteQuantization: paletteMethod(maxColours),
        colors: maxColours,
    });
    const mapped = ImageQ.applyPaletteSync(picture, chosen, {
        colorDistanceFormula: QUANTISE_DISTANCE,
        imageQuantization: dither ? 'atkinson' : 'nearest',
    });
    const entries = chosen.getPointContainer().getPointArray();
    if (entries.length < 1 || entries.length > maxColours) {
        throw new Error(`the quantiser chose ${entries.length} colours for a palette of ${maxColours}`);
    }
    const indexOf = new Map();
    entries.forEach((point, index) => {
        if (!indexOf.has(point.uint32)) {
            indexOf.set(point.uint32, index);
        }
    });
    const points = mapped.getPointArray();
    const indices = new Uint8Array(points.length);
    for (let i = 0; i < points.length; i++) {
        const index = indexOf.get(points[i].uint32);
        if (index === undefined) {
            throw new Error('the quantiser mapped a pixel to a colour outside its palette');
        }
        indices[i] = index;
    }
    return { indices, palette: entries.map((point) => [point.r, point.g, point.b]) };
}

// The hook the module calls (quantiser_script.cpp), for one encode: never
// throws into the module; a failure is kept in `failure.error` and the
// module is told 0.
function quantiseHook(module, dither, failure) {
    return (rgbaPointer, width, height, maxColours, indicesPointer, palettePointer) => {
        try {
            const rgba = module.HEAPU8.slice(rgbaPointer, rgbaPointer + width * height * 4);
            const { indices, palette } = quantiseRgba(rgba, width, height, maxColours, dither);
            module.HEAPU8.set(indices, indicesPointer);
            module.HEAPU8.set(palette.flat(), palettePointer);
            return palette.length;
        } catch (error) {
            failure.error = error instanceof Error ? error : new Error(String(error));
            return 0;
        }
    };
}
