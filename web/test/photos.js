// Photograph-like pictures made here, for the palette tests and the quality
// measurement (scripts/palette_quality.mjs): smooth colour fields, soft
// highlights, fine texture and sensor-like noise, the mix that makes
// choosing 16 or 256 colours hard. Each is the same on every run.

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

const SCENES = { landscape, portrait, texture };

/** The photograph-like picture `name` (landscape, portrait, texture) as RGBA. */
export function photo(name, width = 320, height = 240) {
    const scene = SCENES[name];
    const next = random(name.length * 7919 + width);
    const noise = valueNoise(next, 17);
    const data = new Uint8ClampedArray(width * height * 4);
    for (let y = 0; y < height; y++) {
        for (let x = 0; x < width; x++) {
            const grain = (next() + next() + next() - 1.5) * 10;
            const colour = scene(x, y, width, height, noise, grain);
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
