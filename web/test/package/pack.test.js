// `npm pack` makes a tarball that installs into an empty project and works
// there by its package name, with its declarations and nothing of the
// sources or tests.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { fixtureDir, webDir } from '../support.js';

let work;
let packed;

function npm(args, cwd) {
    return execFileSync('npm', [...args, '--no-audit', '--no-fund', '--loglevel=error'], { cwd, encoding: 'utf8' });
}

before(() => {
    work = mkdtempSync(join(tmpdir(), 'xwd-pack-'));
    [packed] = JSON.parse(npm(['pack', '--json', '--pack-destination', work], webDir));
});

after(() => {
    rmSync(work, { recursive: true, force: true });
});

test('the tarball holds the module and its declarations only', () => {
    const files = packed.files.map((file) => file.path).sort();
    assert.deepEqual(files, ['README.md', 'dist/index.d.ts', 'dist/index.js', 'package.json']);
});

test('installed into an empty project, it decodes, describes and encodes by its name', () => {
    const project = join(work, 'project');
    execFileSync('mkdir', ['-p', project]);
    writeFileSync(join(project, 'package.json'), JSON.stringify({ name: 'user', private: true, type: 'module' }));
    npm(['install', '--offline', join(work, packed.filename)], project);
    writeFileSync(join(project, 'use.js'), `
import { readFile } from 'node:fs/promises';
import { decode, encode, info, inspect } from 'xwd-filter';
const bytes = await readFile(process.argv[2]);
const image = await decode(bytes);
const again = await decode(await encode(image, { depth: 32 }));
const palette = await info(await encode(image, { depth: 8 })); // the quantiser travels inside
console.log(JSON.stringify({ generation: (await info(bytes)).generation, width: image.width,
    height: image.height, same: Buffer.compare(Buffer.from(again.data), Buffer.from(image.data)) === 0,
    paletteBits: palette.bitsPerPixel, value: (await inspect(bytes)).pixelAt(3, 2).value }));
`);
    const output = execFileSync('node', ['use.js', join(fixtureDir, 'xvfb_depth24.xwd')], { cwd: project, encoding: 'utf8' });
    assert.deepEqual(JSON.parse(output), { generation: 'X11', width: 61, height: 45, same: true, paletteBits: 8, value: 0xF2F30B });
    // nothing else is installed beside it
    assert.deepEqual(execFileSync('ls', [join(project, 'node_modules')], { encoding: 'utf8' }).trim().split('\n'), ['xwd-filter']);
});
