// Each installed page hears and speaks only through the page kit, and carries the kit as the
// kit is now. Read from the source pages (Node's fs), which the build stamps again as it installs
// them.
import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { readKit, stamp } from '../../../../resources/kit/stamp.mjs';

const PAGES = ['notepad', 'palette', 'cajon', 'apagado'];
const KIT = readKit();

function source(page: string): string {
  return readFileSync(new URL(`../../../../resources/${page}/index.html`, import.meta.url), 'utf8');
}

// The page without its stamped kit.
function ownPart(html: string): string {
  return html.replace(/\/\* kit ([\w.-]+):[^\n]*\n[\s\S]*?\/\* end kit \1 \*\//g, '');
}

// The types of every `send({ type: "..." ... })`, the kit's ready included.
function sent(html: string): string[] {
  return [...html.matchAll(/\bsend\(\{\s*type:\s*(["'])([^"']+)\1/g)].map((m) => m[2]!);
}

describe.each(PAGES)('the %s page', (page) => {
  const html = source(page);

  it('hears and speaks only through the kit, every message by its literal type', () => {
    const own = ownPart(html);
    expect(own.match(/\blistenToHost\(FROM_HOST\);/g)).toHaveLength(1);
    expect(own).not.toMatch(/postMessage|["']message["']|HOST_ORIGIN/);
    // A send whose type the page works out while running could carry any name.
    expect(own.match(/\bsend\(/g)?.length).toBe(sent(own).length);
  });

  it('carries the kit as it is now (node resources/kit/stamp.mjs stamps it again)', () => {
    expect(ownPart(html)).not.toBe(html);
    expect(stamp(html, KIT)).toBe(html);
  });
});
