// Pictures made here for the palette tests and the quality measurement
// (scripts/palette_quality.mjs), of the kinds that make choosing 16 or 256
// colours hard: photograph-like ones (smooth colour fields, soft
// highlights, fine texture and sensor-like noise), a plasma fractal of the
// kind image tools make as a test pattern (small, rough and with nearly
// every pixel its own colour), and smooth gradients: a desktop and a glow.
// Each is the same on every run.

// A small deterministic generator (mulberry32).
function random(seed) {
    let state = seed >>> 0;
    return () => {
        state = (state + 0x6D2B79F5) >>> 0;
        let t = state;
        t = Math.imul(t ^ (t >>> 15), t | 1);
        t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
        return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
    };
}

// Smooth value noise of a few octaves, in [0, 1).
function valueNoise(next, size) {
    const grid = Array.from({ length: (size + 1) * (size + 1) }, next);
    return (u, v) => {
        let total = 0;
        let weight = 0.5;
        let scale = 1;
        for (let octave = 0; octave < 4; octave++) {
            const x = (u * scale * (size - 1)) % (size - 1);
            const y = (v * scale * (size - 1)) % (size - 1);
            const x0 = Math.floor(x);
            const y0 = Math.floor(y);
            const fx = x - x0;
            const fy = y - y0;
            const at = (i, j) => grid[(y0 + j) * (size + 1) + x0 + i];
            const top = at(0, 0) * (1 - fx) + at(1, 0) * fx;
            const bottom = at(0, 1) * (1 - fx) + at(1, 1) * fx;
            total += weight * (top * (1 - fy) + bottom * fy);
            weight /= 2;
            scale *= 2;
        }
        return total / 0.9375;
    };
}

function clamp(value) {
    return Math.max(0, Math.min(255, Math.round(value)));
}

// A landscape: sky, sun, hills in greens and browns, grass texture.
function landscape(x, y, width, height, noise, grain) {
    const u = x / width;
    const v = y / height;
    const sun = Math.exp(-(((u - 0.72) ** 2) + ((v - 0.22) ** 2)) / 0.004);
    const horizon = 0.55 + 0.08 * Math.sin(u * 9) + 0.05 * noise(u, 0.3);
    if (v < horizon) {
        const sky = v / horizon;
        return [90 + 120 * sky + 150 * sun, 140 + 80 * sky + 120 * sun, 230 - 40 * sky + 30 * sun];
    }
    const t = noise(u * 3, v * 3);
    const depth = (v - horizon) / (1 - horizon);
    return [60 + 90 * t + 40 * depth + grain, 110 + 80 * t - 30 * depth + grain, 40 + 40 * t + grain];
}

// A portrait-like close-up: a warm face-shaped blob before a blurred
// background of coloured discs.
function portrait(x, y, width, height, noise, grain) {
    const u = x / width;
    const v = y / height;
    const face = Math.exp(-(((u - 0.5) / 0.22) ** 2 + ((v - 0.5) / 0.32) ** 2));
    const light = 0.6 + 0.4 * Math.cos((u - 0.35) * 4);
    const discs = [[0.15, 0.2, [240, 180, 60]], [0.85, 0.3, [60, 120, 220]], [0.8, 0.85, [200, 60, 90]]];
    let background = [40 + 50 * noise(u, v), 60 + 40 * noise(v, u), 70 + 30 * v];
    for (const [cx, cy, colour] of discs) {
        const w = Math.exp(-(((u - cx) ** 2) + ((v - cy) ** 2)) / 0.01);
        background = background.map((c, i) => c * (1 - w) + colour[i] * w);
    }
    const skin = [225 * light, 170 * light, 140 * light].map((c) => c * (0.9 + 0.2 * noise(u * 4, v * 4)));
    return background.map((c, i) => c * (1 - face) + skin[i] * face + grain);
}

// Close texture: bark-like stripes in many hues.
function texture(x, y, width, height, noise, grain) {
    const u = x / width;
    const v = y / height;
    const n = noise(u * 2, v * 6);
    const stripes = 0.5 + 0.5 * Math.sin((u * 40 + n * 12));
    const hue = noise(v, u);
    return [90 + 120 * stripes * hue + grain, 70 + 100 * n + grain, 50 + 150 * (1 - hue) * stripes + grain];
}

// One channel of a plasma fractal by midpoint displacement (diamond-square)
// on a square grid of 2^n + 1 points: each midpoint is the mean of its
// neighbours moved at random by an amount in proportion to their distance,
// so the picture is smooth at large and rough at small scales.
function plasmaChannel(next, side) {
    const grid = new Float64Array(side * side);
    const at = (x, y) => grid[y * side + x];
    const displaced = (mean, step) => mean + (next() - 0.5) * step * PLASMA_ROUGHNESS;
    for (const [x, y] of [[0, 0], [side - 1, 0], [0, side - 1], [side - 1, side - 1]]) {
        grid[y * side + x] = next() * 255;
    }
    for (let step = side - 1; step > 1; step /= 2) {
        const half = step / 2;
        for (let y = half; y < side; y += step) {
            for (let x = half; x < side; x += step) {
                const mean = (at(x - half, y - half) + at(x + half, y - half) + at(x - half, y + half) +
                    at(x + half, y + half)) / 4;
                grid[y * side + x] = displaced(mean, step);
            }
        }
        for (let y = 0; y < side; y += half) {
            for (let x = (y / half) % 2 === 0 ? half : 0; x < side; x += step) {
                const around = [[x - half, y], [x + half, y], [x, y - half], [x, y + half]]
                    .filter(([i, j]) => i >= 0 && j >= 0 && i < side && j < side);
                const mean = around.reduce((sum, [i, j]) => sum + at(i, j), 0) / around.length;
                grid[y * side + x] = displaced(mean, step);
            }
        }
    }
    return at;
}

// How far a midpoint may move, per pixel of distance between its neighbours.
const PLASMA_ROUGHNESS = 6;

function plasma(width, height, next) {
    let side = 2;
    while (side + 1 < Math.max(width, height)) {
        side *= 2;
    }
    const channels = [0, 1, 2].map(() => plasmaChannel(next, side + 1));
    return (x, y) => channels.map((channel) => channel(x, y));
}

// A desktop: a diagonal blend of four colours with a soft glow, under a
// window whose title bar is a horizontal gradient.
function desktop(width, height, next) {
    const corners = [[32, 48, 128], [224, 160, 32], [16, 192, 96], [192, 32, 144]];
    const bar = { left: width * 0.2, right: width * 0.8, top: height * 0.15, bottom: height * 0.22 };
    return (x, y) => {
        const u = x / (width - 1);
        const v = y / (height - 1);
        if (x >= bar.left && x < bar.right && y >= bar.top && y < bar.bottom) {
            const t = (x - bar.left) / (bar.right - bar.left);
            return [20 + 60 * t, 60 + 150 * t, 140 + 110 * t];
        }
        const glow = 90 * Math.exp(-(((u - 0.3) ** 2) + ((v - 0.7) ** 2)) / 0.05);
        return [0, 1, 2].map((i) => corners[0][i] * (1 - u) * (1 - v) + corners[1][i] * u * (1 - v) +
            corners[2][i] * (1 - u) * v + corners[3][i] * u * v + glow);
    };
}

// A glow: two colours blended outwards from the middle to the corners.
// Each channel steps at its own places, so the picture has some hundreds
// of colours (415 at 320 x 240), all near one line: a palette of 256 can
// hold nearly all of them, if it spends no entry twice.
function glow(width, height) {
    const inner = [255, 224, 160];
    const outer = [16, 32, 96];
    return (x, y) => {
        const t = Math.hypot(x - width / 2, y - height / 2) / Math.hypot(width / 2, height / 2);
        return inner.map((c, i) => c + (outer[i] - c) * t);
    };
}

// Icons: small saturated squares (10 x 10, of 23 hues, with a darker
// edge) every 40 pixels on the desktop's blend. They are 6 per cent of the
// pixels, so a palette learnt from a sample of the pixels leaves them
// out, and every one it misses shows.
function icons(width, height) {
    const backdrop = desktop(width, height);
    const hueAt = (h) => [0, 1, 2].map((i) => 255 * Math.max(0, Math.min(1, Math.abs(((h * 6 + i * 2) % 6) - 3) - 1)));
    return (x, y) => {
        const column = Math.floor(x / 40);
        const row = Math.floor(y / 40);
        const [u, v] = [x % 40, y % 40];
        if (u < 15 || u >= 25 || v < 15 || v >= 25) {
            return backdrop(x, y);
        }
        const colour = hueAt(((column * 7 + row * 3) % 23) / 23);
        const edge = u === 15 || u === 24 || v === 15 || v === 24;
        return edge ? colour.map((c) => c * 0.5) : colour;
    };
}

// Each scene gives the colour of pixel (x, y) of a picture of one size.
const SCENES = {
    landscape: photographed(landscape),
    portrait: photographed(portrait),
    texture: photographed(texture),
    plasma,
    desktop,
    glow,
    icons,
};

// A photograph-like scene: with smooth noise, and grain on every pixel.
function photographed(scene) {
    return (width, height, next) => {
        const noise = valueNoise(next, 17);
        return (x, y) => scene(x, y, width, height, noise, (next() + next() + next() - 1.5) * 10);
    };
}

// The sizes the quality measurement makes each picture at: the plasma as
// small as image tools make their test patterns, where a palette has the
// fewest pixels to learn from.
export const pictureSizes = { plasma: [64, 64] };

/** The picture `name` (one of `photoNames`) as RGBA. */
export function photo(name, width = 320, height = 240) {
    const colourAt = SCENES[name](width, height, random(name.length * 7919 + width));
    const data = new Uint8ClampedArray(width * height * 4);
    for (let y = 0; y < height; y++) {
        for (let x = 0; x < width; x++) {
            const colour = colourAt(x, y);
            data.set([clamp(colour[0]), clamp(colour[1]), clamp(colour[2]), 255], (y * width + x) * 4);
        }
    }
    return { width, height, data };
}

export const photoNames = Object.keys(SCENES);

/** Mean absolute difference per colour channel of two RGBA images of one size. */
export function meanChannelError(got, want) {
    let total = 0;
    for (let i = 0; i < want.data.length; i++) {
        if (i % 4 !== 3) {
            total += Math.abs(got.data[i] - want.data[i]);
        }
    }
    return total / (want.width * want.height * 3);
}

/** The distinct colours of an RGBA image. */
export function colourCount(image) {
    const seen = new Set();
    for (let i = 0; i < image.data.length; i += 4) {
        seen.add((image.data[i] << 16) | (image.data[i + 1] << 8) | image.data[i + 2]);
    }
    return seen.size;
}
