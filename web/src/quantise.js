// Palettes for 4- and 8-bit saves of images with more colours than the
// palette holds. The module hands the picture over a row at a time, twice
// (quantiser_script.cpp): the first pass counts the colours, the palette
// is chosen from those counts alone, and the second maps every row onto
// it, by Atkinson's error diffusion or, without dithering, to the nearest
// colour.
//
// Learning from the counts rather than from every pixel is what keeps a
// large picture fast: a screen of two million pixels has tens of thousands
// of colours, and a rare colour (a small saturated icon) keeps its own
// entry in the counts instead of being left out of a sample. A picture of
// more distinct colours than COUNTED_COLOURS (a photograph) is counted in
// cells of 6 bits a channel, each standing for its colours by their mean.
// The palette starts from a median cut (the box that costs most split where
// it divides its error best) and is refined by Lloyd's
// k-means, which moves every entry to the mean of the colours nearest it;
// an entry that none is nearest goes to the colour worst served.
// docs/web.md has the measurements behind these choices.

// Distinct colours counted exactly before the counts fall back to cells.
const COUNTED_COLOURS = 1 << 17;
const CELL_BITS = 6;
// Rounds of k-means: the error falls little after the fourth.
const REFINEMENT_ROUNDS = 5;
// Entries of the cache of nearest colours used while mapping.
const NEAREST_CACHE_BITS = 16;

// An open-addressed table of colour (0xRRGGBB) to pixel count.
class ColourCounts {
    constructor() {
        this.size = 0;
        this.resize(1 << 12);
    }

    resize(slots) {
        const { keys, counts } = this;
        this.shift = 32 - Math.log2(slots);
        this.keys = new Int32Array(slots).fill(-1);
        this.counts = new Float64Array(slots);
        this.size = 0;
        if (keys !== undefined) {
            for (let i = 0; i < keys.length; i++) {
                if (keys[i] >= 0) {
                    this.add(keys[i], counts[i]);
                }
            }
        }
    }

    add(colour, count) {
        const mask = this.keys.length - 1;
        let slot = Math.imul(colour, 0x9E3779B1) >>> this.shift;
        while (this.keys[slot] !== colour) {
            if (this.keys[slot] < 0) {
                this.keys[slot] = colour;
                this.size += 1;
                if (this.size * 2 > this.keys.length) {
                    this.counts[slot] += count;
                    this.resize(this.keys.length * 2);
                    return;
                }
                break;
            }
            slot = (slot + 1) & mask;
        }
        this.counts[slot] += count;
    }
}

// Colour sums in cells of CELL_BITS a channel, for pictures of too many
// colours to count one by one.
class ColourCells {
    constructor() {
        const cells = 1 << (3 * CELL_BITS);
        this.sums = new Float64Array(cells * 3);
        this.counts = new Float64Array(cells);
    }

    add(red, green, blue, count) {
        const shift = 8 - CELL_BITS;
        const cell = ((red >> shift) << (2 * CELL_BITS)) | ((green >> shift) << CELL_BITS) | (blue >> shift);
        this.sums[cell * 3] += red * count;
        this.sums[cell * 3 + 1] += green * count;
        this.sums[cell * 3 + 2] += blue * count;
        this.counts[cell] += count;
    }
}

// The colours to learn from: { red, green, blue, weight } as parallel
// arrays, from exact counts or from cells (their mean colours).
function learningSet(counts, cells) {
    const total = cells ? cells.counts.reduce((n, c) => n + (c > 0 ? 1 : 0), 0) : counts.size;
    const set = {
        length: total,
        red: new Float64Array(total),
        green: new Float64Array(total),
        blue: new Float64Array(total),
        weight: new Float64Array(total),
    };
    let n = 0;
    if (cells) {
        for (let cell = 0; cell < cells.counts.length; cell++) {
            const weight = cells.counts[cell];
            if (weight > 0) {
                set.red[n] = cells.sums[cell * 3] / weight;
                set.green[n] = cells.sums[cell * 3 + 1] / weight;
                set.blue[n] = cells.sums[cell * 3 + 2] / weight;
                set.weight[n++] = weight;
            }
        }
        return set;
    }
    for (let slot = 0; slot < counts.keys.length; slot++) {
        const colour = counts.keys[slot];
        if (colour >= 0) {
            set.red[n] = colour >>> 16;
            set.green[n] = (colour >>> 8) & 0xff;
            set.blue[n] = colour & 0xff;
            set.weight[n++] = counts.counts[slot];
        }
    }
    return set;
}

// A box of the median cut: the positions of its colours in `order` from
// `start` to `end`, and its priority for splitting. Its weighted error is
// the sum of squared distances from its mean, but the error measured is
// the mean distance per channel, which for a box goes as its pixels times
// its root mean square distance: the square root of weighted error times
// weight, whose order that product has.
function describeBox(set, order, start, end) {
    let weight = 0;
    const sum = [0, 0, 0];
    const squares = [0, 0, 0];
    const channels = [set.red, set.green, set.blue];
    for (let i = start; i < end; i++) {
        const colour = order[i];
        const w = set.weight[colour];
        weight += w;
        for (let c = 0; c < 3; c++) {
            const value = channels[c][colour];
            sum[c] += value * w;
            squares[c] += value * value * w;
        }
    }
    const spread = [0, 1, 2].map((c) => squares[c] - (sum[c] * sum[c]) / weight);
    return {
        start,
        end,
        mean: sum.map((s) => s / weight),
        priority: (spread[0] + spread[1] + spread[2]) * weight,
        widest: spread.indexOf(Math.max(...spread)),
    };
}

// Splits `box` along its widest channel where the two halves' error is
// least; null when it holds one colour.
function splitBox(set, order, box) {
    if (box.end - box.start < 2) {
        return null;
    }
    const channel = [set.red, set.green, set.blue][box.widest];
    const part = Array.from(order.subarray(box.start, box.end)).sort((a, b) => channel[a] - channel[b]);
    order.set(part, box.start);
    // Prefix sums along the channel give each cut's error on that channel.
    let totalWeight = 0;
    let totalSum = 0;
    for (const colour of part) {
        totalWeight += set.weight[colour];
        totalSum += channel[colour] * set.weight[colour];
    }
    let weight = 0;
    let sum = 0;
    let best = -1;
    let bestScore = -Infinity;
    for (let i = 0; i < part.length - 1; i++) {
        weight += set.weight[part[i]];
        sum += channel[part[i]] * set.weight[part[i]];
        if (channel[part[i]] === channel[part[i + 1]]) {
            continue;
        }
        // The cut that takes most error away leaves the two means farthest apart, weighted.
        const rest = totalSum - sum;
        const score = (sum * sum) / weight + (rest * rest) / (totalWeight - weight);
        if (score > bestScore) {
            bestScore = score;
            best = i + 1;
        }
    }
    if (best < 0) {
        return null;
    }
    return [describeBox(set, order, box.start, box.start + best), describeBox(set, order, box.start + best, box.end)];
}

function medianCut(set, maxColours) {
    const order = new Uint32Array(set.length).map((_, i) => i);
    let boxes = [describeBox(set, order, 0, set.length)];
    const settled = [];
    while (boxes.length + settled.length < maxColours && boxes.length > 0) {
        let worst = 0;
        for (let i = 1; i < boxes.length; i++) {
            if (boxes[i].priority > boxes[worst].priority) {
                worst = i;
            }
        }
        const halves = splitBox(set, order, boxes[worst]);
        const [box] = boxes.splice(worst, 1);
        if (halves === null) {
            settled.push(box);
        } else {
            boxes = boxes.concat(halves);
        }
    }
    return boxes.concat(settled).map((box) => box.mean);
}

// The entry of `palette` ([[red, green, blue], ...]) nearest a colour:
// entries are searched outwards from the colour's red in red order, and the
// search stops where red alone is farther than the best.
function nearestFinder(palette) {
    const order = palette.map((_, index) => index).sort((a, b) => palette[a][0] - palette[b][0]);
    const count = order.length;
    const reds = new Float64Array(count);
    const greens = new Float64Array(count);
    const blues = new Float64Array(count);
    order.forEach((index, position) => {
        [reds[position], greens[position], blues[position]] = palette[index];
    });
    return (red, green, blue) => {
        let low = 0;
        let high = count;
        while (low < high) {
            const middle = (low + high) >> 1;
            if (reds[middle] < red) {
                low = middle + 1;
            } else {
                high = middle;
            }
        }
        let above = low;
        let below = low - 1;
        let best = -1;
        let bestDistance = Infinity;
        for (;;) {
            const belowGap = below >= 0 ? red - reds[below] : Infinity;
            const aboveGap = above < count ? reds[above] - red : Infinity;
            const gap = Math.min(belowGap, aboveGap);
            if (gap * gap >= bestDistance) {
                break;
            }
            const position = belowGap <= aboveGap ? below-- : above++;
            const dr = reds[position] - red;
            const dg = greens[position] - green;
            const db = blues[position] - blue;
            const distance = dr * dr + dg * dg + db * db;
            if (distance < bestDistance) {
                bestDistance = distance;
                best = position;
            }
        }
        return order[best];
    };
}

// One round of k-means over the learning set.
function clusterMeans(set, palette) {
    const nearest = nearestFinder(palette);
    const sums = new Float64Array(palette.length * 4);
    const errors = new Float64Array(set.length);
    for (let i = 0; i < set.length; i++) {
        const red = set.red[i];
        const green = set.green[i];
        const blue = set.blue[i];
        const w = set.weight[i];
        const index = nearest(red, green, blue);
        const [r, g, b] = palette[index];
        errors[i] = ((r - red) ** 2 + (g - green) ** 2 + (b - blue) ** 2) * w;
        sums[index * 4] += red * w;
        sums[index * 4 + 1] += green * w;
        sums[index * 4 + 2] += blue * w;
        sums[index * 4 + 3] += w;
    }
    let order = null;
    let reseeded = 0;
    return palette.map((entry, index) => {
        const weight = sums[index * 4 + 3];
        if (weight > 0) {
            return [sums[index * 4] / weight, sums[index * 4 + 1] / weight, sums[index * 4 + 2] / weight];
        }
        // Sorted only when first needed: most rounds leave no entry empty.
        order ??= Uint32Array.from(errors.keys()).sort((a, b) => errors[b] - errors[a]);
        const colour = order[reseeded++];
        return colour !== undefined && errors[colour] > 0 ? [set.red[colour], set.green[colour], set.blue[colour]] : entry;
    });
}

// Whole-number entries, each once.
function finalPalette(palette) {
    const seen = new Set();
    const entries = [];
    for (const entry of palette) {
        const rounded = entry.map((value) => Math.max(0, Math.min(255, Math.round(value))));
        const key = (rounded[0] << 16) | (rounded[1] << 8) | rounded[2];
        if (!seen.has(key)) {
            seen.add(key);
            entries.push(rounded);
        }
    }
    return entries;
}

// The nearest entry of `palette` for a whole-number colour, remembered in a
// direct-mapped cache (exact: an entry is only reused for its own colour).
function cachedNearest(palette) {
    const nearest = nearestFinder(palette);
    const keys = new Int32Array(1 << NEAREST_CACHE_BITS).fill(-1);
    const values = new Uint8Array(1 << NEAREST_CACHE_BITS);
    return (red, green, blue) => {
        const colour = (red << 16) | (green << 8) | blue;
        const slot = Math.imul(colour, 0x9E3779B1) >>> (32 - NEAREST_CACHE_BITS);
        if (keys[slot] !== colour) {
            keys[slot] = colour;
            values[slot] = nearest(red, green, blue);
        }
        return values[slot];
    };
}

// Atkinson's diffusion: an eighth of the error to each of six neighbours
// (two to the right, three below, one two rows down); a quarter is dropped,
// which keeps smooth fields quiet. The entry is chosen for the pixel's
// colour with what its neighbours passed on, but what it passes on is the
// error of its own colour: error does not pile up along a row, and the
// mean error is a tenth lower than with the error carried (docs/web.md).
class AtkinsonRows {
    constructor(width) {
        this.width = width;
        // Errors of this row and the next two, three channels a pixel, with
        // a pixel of margin on either side.
        this.rows = [0, 1, 2].map(() => new Float32Array((width + 3) * 3));
    }

    mapRow(colours, indices, palette, nearest) {
        const [here, next, after] = this.rows;
        const { width } = this;
        for (let x = 0; x < width; x++) {
            const at = (x + 1) * 3;
            const red = Math.max(0, Math.min(255, colours[x * 3] + here[at]));
            const green = Math.max(0, Math.min(255, colours[x * 3 + 1] + here[at + 1]));
            const blue = Math.max(0, Math.min(255, colours[x * 3 + 2] + here[at + 2]));
            const index = nearest(Math.round(red), Math.round(green), Math.round(blue));
            indices[x] = index;
            spread(here, next, after, at, (colours[x * 3] - palette[index * 3]) / 8);
            spread(here, next, after, at + 1, (colours[x * 3 + 1] - palette[index * 3 + 1]) / 8);
            spread(here, next, after, at + 2, (colours[x * 3 + 2] - palette[index * 3 + 2]) / 8);
        }
        here.fill(0);
        this.rows = [next, after, here];
    }
}

// An eighth of a channel's error at `at` to its six neighbours.
function spread(here, next, after, at, share) {
    here[at + 3] += share;
    here[at + 6] += share;
    next[at - 3] += share;
    next[at] += share;
    next[at + 3] += share;
    after[at] += share;
}

/**
 * A quantiser for one picture of `width` x `height`, fed by the module a row
 * at a time (red, green, blue bytes a pixel): learnRow for every row, then
 * choose() for the palette ([[red, green, blue], ...], at most
 * `maxColours`), then mapRow for every row, which writes one index a pixel.
 * `onStep(stage, done, total)` is told how far it is ('palette', then
 * 'mapping').
 */
function createQuantiser(width, height, maxColours, dither, onStep) {
    let counts = new ColourCounts();
    let cells = null;
    let palette = null;
    let mapper = null;
    let flatPalette = null;
    let rowsLearnt = 0;
    let rowsMapped = 0;
    const learnSteps = height + REFINEMENT_ROUNDS + 1;
    const atkinson = dither ? new AtkinsonRows(width) : null;

    function fallBackToCells() {
        cells = new ColourCells();
        for (let slot = 0; slot < counts.keys.length; slot++) {
            const colour = counts.keys[slot];
            if (colour >= 0) {
                cells.add(colour >>> 16, (colour >>> 8) & 0xff, colour & 0xff, counts.counts[slot]);
            }
        }
        counts = null;
    }

    return {
        learnRow(colours) {
            for (let x = 0; x < width * 3; x += 3) {
                if (cells) {
                    cells.add(colours[x], colours[x + 1], colours[x + 2], 1);
                } else {
                    counts.add((colours[x] << 16) | (colours[x + 1] << 8) | colours[x + 2], 1);
                    if (counts.size > COUNTED_COLOURS) {
                        fallBackToCells();
                    }
                }
            }
            onStep('palette', ++rowsLearnt, learnSteps);
        },

        choose() {
            const set = learningSet(counts, cells);
            counts = null;
            cells = null;
            let entries = medianCut(set, maxColours);
            onStep('palette', height + 1, learnSteps);
            for (let round = 0; round < REFINEMENT_ROUNDS; round++) {
                entries = clusterMeans(set, entries);
                onStep('palette', height + 2 + round, learnSteps);
            }
            palette = finalPalette(entries);
            if (palette.length < 1 || palette.length > maxColours) {
                throw new Error(`the quantiser chose ${palette.length} colours for a palette of ${maxColours}`);
            }
            mapper = cachedNearest(palette);
            flatPalette = Uint8Array.from(palette.flat());
            return palette;
        },

        mapRow(colours, indices) {
            if (atkinson) {
                atkinson.mapRow(colours, indices, flatPalette, mapper);
            } else {
                for (let x = 0; x < width; x++) {
                    indices[x] = mapper(colours[x * 3], colours[x * 3 + 1], colours[x * 3 + 2]);
                }
            }
            onStep('mapping', ++rowsMapped, height);
        },
    };
}

// The script side of the module's quantiser (quantiser_script.cpp), for one
// encode: never throws into the module; a failure (the quantiser's, or the
// progress callback's) is kept in `failure.error` and the module is told 0.
// `onProgress(done, total, stage)` is called about a hundred times a stage.
function quantiserHook(module, dither, onProgress, failure) {
    let quantiser = null;
    let width = 0;
    let reported = { stage: '', done: 0 };
    const onStep = (stage, done, total) => {
        if (onProgress === undefined) {
            return;
        }
        if (stage === reported.stage && done < total && done - reported.done < total / 100) {
            return;
        }
        reported = { stage, done };
        onProgress(done, total, stage);
    };
    const guarded = (work) => {
        try {
            return work();
        } catch (error) {
            failure.error ??= error instanceof Error ? error : new Error(String(error));
            return 0;
        }
    };
    return {
        begin: (w, height, maxColours) => guarded(() => {
            width = w;
            quantiser = createQuantiser(w, height, maxColours, dither, onStep);
            return 1;
        }),
        learnRow: (pointer) => guarded(() => {
            quantiser.learnRow(module.HEAPU8.subarray(pointer, pointer + width * 3));
            return 1;
        }),
        choose: (palettePointer) => guarded(() => {
            const palette = quantiser.choose();
            module.HEAPU8.set(palette.flat(), palettePointer);
            return palette.length;
        }),
        mapRow: (pointer, indicesPointer) => guarded(() => {
            quantiser.mapRow(module.HEAPU8.subarray(pointer, pointer + width * 3),
                module.HEAPU8.subarray(indicesPointer, indicesPointer + width));
            return 1;
        }),
    };
}
