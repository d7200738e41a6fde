// What an 8-bit save of a large picture costs in memory beyond the
// module's own: run in a process of its own (memory.test.js), it makes a
// SIZE x SIZE picture of noisy gradients (more distinct colours than the
// palette's counts hold one by one), warms the module with a small save,
// then saves the picture at 8 bits and prints, as JSON, the picture's RGBA
// bytes and the growth of the process's peak resident size over what it
// held before the save.
//   node --expose-gc test/memory/save_memory.mjs [SIZE]
const { encode } = await import(process.env.XWD_DIST ?? '../../dist/index.js');

const size = Number(process.argv[2] ?? 4096);
const data = new Uint8Array(size * size * 4);
let state = 12345;
for (let y = 0, i = 0; y < size; y++) {
    for (let x = 0; x < size; x++, i += 4) {
        state = (Math.imul(state, 1103515245) + 12345) >>> 0;
        const grain = (state >>> 24) & 31;
        data[i] = (x * 255) / size + grain - 16;
        data[i + 1] = (y * 255) / size + grain - 16;
        data[i + 2] = ((x + y) * 127) / size + (grain >> 1);
        data[i + 3] = 255;
    }
}
const picture = { width: size, height: size, data };
await encode({ width: 64, height: 64, data: data.subarray(0, 64 * 64 * 4) }, { depth: 8 });
globalThis.gc?.();
const before = Math.max(process.memoryUsage().rss, process.resourceUsage().maxRSS * 1024);
const file = await encode(picture, { depth: 8 });
const peak = process.resourceUsage().maxRSS * 1024;
console.log(JSON.stringify({ pictureBytes: data.length, fileBytes: file.length, beyond: peak - before }));
