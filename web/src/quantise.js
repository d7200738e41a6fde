// Palettes for 4- and 8-bit saves of images with more colours than the
// palette holds: image-q (bundled beside this file as ImageQ) chooses the
// colours, k-means refines them, and image-q maps the image onto them, by
// Atkinson's error diffusion or, without dithering, to the nearest colour.
// The module asks for it through Module.xwdQuantise at the point where the
// native host would ask libimagequant. The methods are those that came
// closest to the pictures in scripts/palette_quality.mjs (docs/web.md has
// the numbers): the neural network's palette at 256 colours, Wu's at 16,
// where the network does worse; Atkinson's diffusion, which spreads three
// quarters of the error, beat Floyd-Steinberg's on every picture.
//
// The network learns in one pass over the pixels, so on a small picture of
// many colours (a few thousand pixels for 256 entries) it stops far from
// the colours it stands for: a 64 x 64 plasma fractal had half as much
// error again as libimagequant's. Lloyd's k-means, which moves every entry
// to the mean of the colours nearest it, closes that, and costs little
// beside the network on large pictures.

// Plain RGB distance: the error of the result is measured per channel.
const QUANTISE_DISTANCE = 'euclidean';

function paletteMethod(maxColours) {
    return maxColours > 16 ? 'neuquant-float' : 'wuquant';
}

// Rounds of k-means: the error falls little after the third.
const REFINEMENT_ROUNDS = 4;

// The distinct colours of `rgba` as 0xRRGGBB, ascending, and how many
// pixels have each.
function distinctColours(rgba) {
    const keys = new Uint32Array(rgba.length / 4);
    for (let i = 0; i < keys.length; i++) {
        keys[i] = (rgba[i * 4] << 16) | (rgba[i * 4 + 1] << 8) | rgba[i * 4 + 2];
    }
    keys.sort();
    const colours = new Uint32Array(keys.length);
    const counts = new Uint32Array(keys.length);
    let distinct = 0;
    for (let i = 0; i < keys.length; i++) {
        if (distinct > 0 && colours[distinct - 1] === keys[i]) {
            counts[distinct - 1]++;
        } else {
            colours[distinct] = keys[i];
            counts[distinct++] = 1;
        }
    }
    return { colours: colours.subarray(0, distinct), counts: counts.subarray(0, distinct) };
}

// A colour of distinctColours as [red, green, blue].
function channelsOf(colour) {
    return [colour >>> 16, (colour >>> 8) & 0xff, colour & 0xff];
}

// The position of the first of `sorted` that is at least `value`.
function firstAtLeast(sorted, value) {
    let low = 0;
    let high = sorted.length;
    while (low < high) {
        const middle = (low + high) >> 1;
        if (sorted[middle] < value) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low;
}

// Finds the entry of `palette` ([[red, green, blue], ...]) nearest a
// colour. The entries are searched outwards from the colour's red in red
// order, and the search stops where red alone is farther than the best.
function nearestFinder(palette) {
    const order = palette.map((_, index) => index).sort((a, b) => palette[a][0] - palette[b][0]);
    const reds = order.map((index) => palette[index][0]);
    return (red, green, blue) => {
        let above = firstAtLeast(reds, red);
        let below = above - 1;
        let best = -1;
        let bestDistance = Infinity;
        const consider = (position) => {
            const [r, g, b] = palette[order[position]];
            const distance = (r - red) ** 2 + (g - green) ** 2 + (b - blue) ** 2;
            if (distance < bestDistance) {
                bestDistance = distance;
                best = order[position];
            }
        };
        while (below >= 0 || above < reds.length) {
            const belowGap = below >= 0 ? (red - reds[below]) ** 2 : Infinity;
            const aboveGap = above < reds.length ? (reds[above] - red) ** 2 : Infinity;
            if (Math.min(belowGap, aboveGap) >= bestDistance) {
                break;
            }
            consider(belowGap <= aboveGap ? below-- : above++);
        }
        return best;
    };
}

// One round of k-means: each entry becomes the mean of the pixels whose
// colour is nearest it. An entry nearest none (the network leaves some
// alike) is moved to one of the colours worst served, largest error first,
// which on a gradient, where the colours lie along a line, is what brings
// the palette to as many steps as it has entries.
function clusterMeans(colours, counts, palette) {
    const nearest = nearestFinder(palette);
    const sums = new Float64Array(palette.length * 4);
    const errors = new Float64Array(colours.length);
    for (let i = 0; i < colours.length; i++) {
        const [red, green, blue] = channelsOf(colours[i]);
        const index = nearest(red, green, blue);
        const [r, g, b] = palette[index];
        errors[i] = ((r - red) ** 2 + (g - green) ** 2 + (b - blue) ** 2) * counts[i];
        sums[index * 4] += red * counts[i];
        sums[index * 4 + 1] += green * counts[i];
        sums[index * 4 + 2] += blue * counts[i];
        sums[index * 4 + 3] += counts[i];
    }
    const worstServed = worstFirst(errors);
    let reseeded = 0;
    return palette.map((entry, index) => {
        const weight = sums[index * 4 + 3];
        if (weight > 0) {
            return [0, 1, 2].map((channel) => sums[index * 4 + channel] / weight);
        }
        const colour = worstServed(reseeded++);
        return colour < 0 ? entry : channelsOf(colours[colour]);
    });
}

// The colours by error, largest first, as a function of the rank that
// gives the colour's position (-1 past those with any error); sorted only
// when first asked.
function worstFirst(errors) {
    let order = null;
    return (rank) => {
        order ??= Uint32Array.from(errors.keys()).sort((a, b) => errors[b] - errors[a]);
        return rank < order.length && errors[order[rank]] > 0 ? order[rank] : -1;
    };
}

// `palette` moved by k-means over the colours of `rgba`, as an image-q
// palette of as many entries.
function refinedPalette(rgba, palette) {
    const { colours, counts } = distinctColours(rgba);
    let refined = palette;
    for (let round = 0; round < REFINEMENT_ROUNDS; round++) {
        refined = clusterMeans(colours, counts, refined);
    }
    const result = new ImageQ.utils.Palette();
    for (const entry of refined) {
        const [red, green, blue] = entry.map(Math.round);
        result.add(ImageQ.utils.Point.createByRGBA(red, green, blue, 255));
    }
    return result;
}

/**
 * Chooses at most `maxColours` colours for `rgba` (width * height * 4 bytes)
 * and maps every pixel to one: { indices: Uint8Array (one a pixel),
 * palette: [[red, green, blue], ...] }.
 */
function quantiseRgba(rgba, width, height, maxColours, dither) {
    const picture = ImageQ.utils.PointContainer.fromUint8Array(rgba, width, height);
    const learnt = ImageQ.buildPaletteSync([picture], {
        colorDistanceFormula: QUANTISE_DISTANCE,
        paletteQuantization: paletteMethod(maxColours),
        colors: maxColours,
    });
    const learntEntries = learnt.getPointContainer().getPointArray().map((point) => [point.r, point.g, point.b]);
    const chosen = refinedPalette(rgba, learntEntries);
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
