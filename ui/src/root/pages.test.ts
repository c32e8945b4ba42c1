// Each installed page against its maps: the names its table of handlers takes are the names its
// host posts it, the names it sends are the names its host answers, it hears and speaks only
// through the page kit, and it carries the kit as the kit is now. Read from the source pages
// (Node's fs), which the build stamps again as it installs them.
import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { readKit, stamp } from '../../../resources/kit/stamp.mjs';
import { DRAWER_PAGE, TEASER_PAGE } from '../cajon/pageMessages';
import { NOTES_PAGE } from '../notepad/pageMessages';
import { PALETTE_PAGE } from '../palette/pageMessages';

const PAGES = [NOTES_PAGE, PALETTE_PAGE, DRAWER_PAGE, TEASER_PAGE];
const KIT = readKit();

function source(page: string): string {
  return readFileSync(new URL(`../../../resources/${page}/index.html`, import.meta.url), 'utf8');
}

// The page without its stamped kit.
function ownPart(html: string): string {
  return html.replace(/\/\* kit ([\w.-]+):[^\n]*\n[\s\S]*?\/\* end kit \1 \*\//g, '');
}

// The keys of the page's table of handlers, `const FROM_HOST = { ... };`.
function handled(html: string): string[] {
  const table = /^const FROM_HOST = \{\n([\s\S]*?)^\};$/m.exec(html);
  if (!table) return [];
  return [...table[1]!.matchAll(/^ {2}(["'])([^"']+)\1\s*[(:]/gm)].map((m) => m[2]!);
}

// The types of every `send({ type: "..." ... })`, the kit's ready included.
function sent(html: string): string[] {
  return [...html.matchAll(/\bsend\(\{\s*type:\s*(["'])([^"']+)\1/g)].map((m) => m[2]!);
}

// The names the page itself uses (`true`), and those its host keeps for a reason.
function split(names: Readonly<Record<string, true | string>>) {
  const all = Object.entries(names);
  return { used: all.filter(([, v]) => v === true).map(([k]) => k).sort(), kept: all.filter(([, v]) => v !== true).map(([k]) => k) };
}

const sorted = (names: string[]) => [...new Set(names)].sort();

describe.each(PAGES.map((p) => [p.page, p] as const))('the %s page', (page, protocol) => {
  const html = source(page);

  it('takes exactly the messages its host posts it', () => {
    const names = split(protocol.toPage);
    expect(sorted(handled(html))).toEqual(names.used);
    expect(handled(html).filter((n) => names.kept.includes(n))).toEqual([]);
  });

  it('sends exactly the messages its host answers', () => {
    const names = split(protocol.toHost);
    expect(sorted(sent(html))).toEqual(names.used);
    expect(sent(html).filter((n) => names.kept.includes(n))).toEqual([]);
  });

  it('hears and speaks only through the kit, every message by its literal type', () => {
    const own = ownPart(html);
    expect(own.match(/\blistenToHost\(FROM_HOST\);/g)).toHaveLength(1);
    expect(own).not.toMatch(/postMessage|["']message["']|HOST_ORIGIN/);
    // A send whose type the page works out while running could carry any name.
    expect(own.match(/\bsend\(/g)?.length).toBe(sent(own).length);
  });

  it("asks the user only through the kit's box: the engine's own boxes hold every window's web process", () => {
    expect(ownPart(html)).not.toMatch(/\b(?:confirm|alert|prompt)\s*\(/);
  });

  it('carries the kit as it is now (node resources/kit/stamp.mjs stamps it again)', () => {
    expect(ownPart(html)).not.toBe(html);
    expect(stamp(html, KIT)).toBe(html);
  });
});
