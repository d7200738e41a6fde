// Puts the package together from the module's loader (built by emcc, the
// WebAssembly embedded), the quantiser (image-q, from node_modules, wrapped
// so that its names stay inside) and the package's own scripts in src/:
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

// image-q's ES build as one expression, `const ImageQ = (...)()`: its
// closing export list becomes the object the function returns. The package
// carries it, so nothing is fetched at run time.
function bundledImageQ() {
    const source = readFileSync(join(web, 'node_modules', 'image-q', 'dist', 'esm', 'image-q.mjs'), 'utf8');
    const found = source.match(/\nexport \{([^}]*)\};\n/);
    if (!found || source.indexOf('\nexport ', found.index + 1) >= 0) {
        throw new Error('image-q: its ES build no longer has one export list');
    }
    // What follows the list is the notices of its parts, which stay.
    const notices = source.slice(found.index + found[0].length).replace(/\/\/# sourceMappingURL=\S*\s*$/, '');
    const entries = found[1].split(',').map((entry) => entry.trim()).filter(Boolean).map((entry) => {
        const [local, exported = local] = entry.split(/\s+as\s+/);
        return `${exported}: ${local}`;
    });
    const licence = readFileSync(join(web, 'node_modules', 'image-q', 'LICENSE'), 'utf8');
    const comment = licence.trim().split('\n').map((line) => `// ${line}`.trimEnd()).join('\n');
    return `// image-q ${JSON.parse(readFileSync(join(web, 'node_modules', 'image-q', 'package.json'), 'utf8')).version}, bundled:\n` +
        `${comment}\nconst ImageQ = (function () {\n${source.slice(0, found.index)}\n${notices}\n` +
        `return { ${entries.join(', ')} };\n})();\n`;
}
const imageQ = bundledImageQ();
const banner = '// xwd-filter: XWD files in Node and browsers. Built by scripts/build-web.sh; do not edit.\n';

mkdirSync(join(web, 'dist'), { recursive: true });
writeFileSync(join(web, 'dist', 'index.js'),
    `${banner}${loader}\n${imageQ}\n${api}\nexport { ${names.join(', ')} };\n`);
copyFileSync(join(web, 'src', 'index.d.ts'), join(web, 'dist', 'index.d.ts'));
// The viewer's copy keeps its own source as text (XwdFilterSource), so that
// the page can start a worker on it from a Blob: a page opened from a local
// folder may not load a worker from a file.
writeFileSync(join(web, 'viewer', 'xwd-filter.js'),
    `${banner}(function () {\nfunction xwdFilterLibrary() {\n'use strict';\n${loader}\n${imageQ}\n${api}\n` +
    `return Object.freeze({ ${names.join(', ')} });\n}\n` +
    'globalThis.XwdFilter = xwdFilterLibrary();\n' +
    'globalThis.XwdFilterSource = `(${xwdFilterLibrary.toString()})()`;\n})();\n');
console.log('wrote dist/index.js, dist/index.d.ts and viewer/xwd-filter.js');
