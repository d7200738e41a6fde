// Puts the package together from the module's loader (built by emcc, the
// WebAssembly embedded) and the package's own scripts in src/:
//   dist/index.js       an ES module for Node and bundlers;
//   dist/index.d.ts     its declarations;
//   viewer/xwd-filter.js  the same as a classic script that defines
//                        globalThis.XwdFilter (and XwdFilterSource, its
//                        text), since a page opened from a local folder may
//                        not load modules.
// Usage: node scripts/build_package.mjs LOADER.js
import { copyFileSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const web = join(dirname(fileURLToPath(import.meta.url)), '..');
const [loaderPath] = process.argv.slice(2);
if (!loaderPath) {
    console.error('usage: node scripts/build_package.mjs LOADER.js');
    process.exit(2);
}
const loader = readFileSync(loaderPath, 'utf8');
const ownScripts = ['api.js', 'quantise.js', 'stored_pixels.js'];
const api = ownScripts.map((name) => readFileSync(join(web, 'src', name), 'utf8')).join('\n');
const names = ['decode', 'encode', 'info', 'inspect', 'holdings'];

const banner = '// xwd-filter: XWD files in Node and browsers. Built by scripts/build-web.sh; do not edit.\n';

mkdirSync(join(web, 'dist'), { recursive: true });
writeFileSync(join(web, 'dist', 'index.js'),
    `${banner}${loader}\n${api}\nexport { ${names.join(', ')} };\n`);
copyFileSync(join(web, 'src', 'index.d.ts'), join(web, 'dist', 'index.d.ts'));
// The viewer's copy keeps its own source as text (XwdFilterSource), so that
// the page can start a worker on it from a Blob: a page opened from a local
// folder may not load a worker from a file.
writeFileSync(join(web, 'viewer', 'xwd-filter.js'),
    `${banner}(function () {\nfunction xwdFilterLibrary() {\n'use strict';\n${loader}\n${api}\n` +
    `return Object.freeze({ ${names.join(', ')} });\n}\n` +
    'globalThis.XwdFilter = xwdFilterLibrary();\n' +
    'globalThis.XwdFilterSource = `(${xwdFilterLibrary.toString()})()`;\n})();\n');
console.log('wrote dist/index.js, dist/index.d.ts and viewer/xwd-filter.js');
