// The memory an 8-bit save of a 4096 x 4096 picture takes beyond the
// module's own, measured in a process of its own (memory/save_memory.mjs):
// the picture stays with the caller and the palette is learnt from colour
// counts, so the save holds one index a pixel, the file and little else.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import test from 'node:test';

import { webDir } from './support.js';

test('an 8-bit save of 4096 x 4096 pixels takes at most 1.5 times the picture\'s RGBA size beyond the module\'s', (t) => {
    const output = execFileSync(process.execPath, ['--expose-gc', join(webDir, 'test', 'memory', 'save_memory.mjs'), '4096'],
        { encoding: 'utf8' });
    const { pictureBytes, fileBytes, beyond } = JSON.parse(output);
    t.diagnostic(`${(beyond / 2 ** 20).toFixed(1)} MiB beyond the module's, ${(beyond / pictureBytes).toFixed(2)} times the picture's ${pictureBytes / 2 ** 20} MiB`);
    assert.ok(fileBytes > 4096 * 4096, `a file of ${fileBytes} bytes`);
    assert.ok(beyond <= 1.5 * pictureBytes, `${beyond} bytes beyond the module's for a picture of ${pictureBytes}`);
});
