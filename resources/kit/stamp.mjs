// Stamps the page kit into the installed pages. A page marks each place a kit file fills with two
// comment lines, and whatever lies between them is replaced by the file, every line indented as
// the first marker is:
//
//   /* kit theme.css: stamped from resources/kit, edit it there */
//   ...
//   /* end kit theme.css */
//
// The source pages keep the kit as last stamped, so each one works as it stands (development
// builds may show them straight from the source tree); the build stamps them again as it copies
// them beside the program, and the page test fails when a source page's copy is behind the kit.
//
//   node resources/kit/stamp.mjs IN OUT   stamps page IN into OUT (written only when it changes)
//   node resources/kit/stamp.mjs          stamps every page under resources/ in place
//
// Fails (an exception; the command exits 1 with its text) on a marker without its end, or naming
// a file the kit lacks.

import { existsSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

export const KIT_DIR = dirname(fileURLToPath(import.meta.url));
export const KIT_FILES = ['theme.css', 'page-kit.js'];

const BEGIN = /^([ \t]*)\/\* kit ([\w.-]+): stamped from resources\/kit, edit it there \*\/$/gm;

// The kit's files by name, as read from `dir`.
export function readKit(dir = KIT_DIR) {
  return Object.fromEntries(KIT_FILES.map((name) => [name, readFileSync(join(dir, name), 'utf8')]));
}

// `page` with every marked block filled from `kit` (file name -> text).
export function stamp(page, kit) {
  let out = '';
  let at = 0;
  BEGIN.lastIndex = 0;
  for (let m; (m = BEGIN.exec(page)); ) {
    const [line, indent, name] = m;
    if (!Object.hasOwn(kit, name)) throw new Error(`no kit file ${name}`);
    const endMarker = `/* end kit ${name} */`;
    const bodyStart = m.index + line.length + 1;
    const end = page.indexOf(endMarker, bodyStart);
    if (end < 0) throw new Error(`kit ${name} has no "${endMarker}"`);
    const endLine = page.lastIndexOf('\n', end) + 1;
    const body = kit[name].replace(/\n$/, '').split('\n').map((l) => (l === '' ? '' : indent + l));
    out += page.slice(at, bodyStart) + body.join('\n') + '\n';
    at = endLine;
    BEGIN.lastIndex = end;
  }
  return out + page.slice(at);
}

// The installed pages of the source tree: resources/<name>/index.html.
export function sourcePages(resources = dirname(KIT_DIR)) {
  return readdirSync(resources, { withFileTypes: true })
    .filter((d) => d.isDirectory() && existsSync(join(resources, d.name, 'index.html')))
    .map((d) => join(resources, d.name, 'index.html'));
}

function writeIfChanged(path, text) {
  if (existsSync(path) && readFileSync(path, 'utf8') === text) return;
  mkdirSync(dirname(path), { recursive: true });
  writeFileSync(path, text);
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  try {
    const kit = readKit();
    const [input, output] = process.argv.slice(2);
    if (input !== undefined && output !== undefined) writeIfChanged(output, stamp(readFileSync(input, 'utf8'), kit));
    else if (input === undefined) for (const page of sourcePages()) writeIfChanged(page, stamp(readFileSync(page, 'utf8'), kit));
    else throw new Error('usage: stamp.mjs [IN OUT]');
  } catch (e) {
    console.error(`stamp.mjs: ${e.message}`);
    process.exit(1);
  }
}
