// Puts the package together from the module's loader (built by emcc, the
// WebAssembly embedded) and src/api.js:
//   dist/index.js       an ES module for Node and bundlers;
//   dist/index.d.ts     its declarations;
//   viewer/xwd-filter.js  the same as a classic script that defines
//                        globalThis.XwdFilter, since a page opened from a
//                        local folder may not load modules.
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
const api = readFileSync(join(web, 'src', 'api.js'), 'utf8');
const names = ['decode', 'encode', 'info', 'holdings'];
const banner = '// xwd-filter: XWD files in Node and browsers. Built by scripts/build-web.sh; do not edit.\n';

mkdirSync(join(web, 'dist'), { recursive: true });
writeFileSync(join(web, 'dist', 'index.js'),
    `${banner}${loader}\n${api}\nexport { ${names.join(', ')} };\n`);
copyFileSync(join(web, 'src', 'index.d.ts'), join(web, 'dist', 'index.d.ts'));
writeFileSync(join(web, 'viewer', 'xwd-filter.js'),
    `${banner}(function () {\n'use strict';\n${loader}\n${api}\n` +
    `globalThis.XwdFilter = Object.freeze({ ${names.join(', ')} });\n})();\n`);
console.log('wrote dist/index.js, dist/index.d.ts and viewer/xwd-filter.js');
