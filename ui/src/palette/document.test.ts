import { describe, expect, it } from 'vitest';
import { mergePalettes, normalPalettes, type PalettesDocument } from './document';

// A palettes document from "id:name=COLOURS" lines, colours as single letters (#AA0000 for A).
const hex = (c: string) => `#${c}${c}0000`.toUpperCase();
function palettes(rev: number, ...lines: string[]): PalettesDocument {
  return normalPalettes({
    rev, active: 'p1',
    palettes: lines.map((l) => {
      const [head, colors = ''] = l.split('=');
      const [id, name] = head!.split(':');
      return { id, name, colors: [...colors].map(hex) };
    }),
  });
}
const lines = (d: PalettesDocument) => d.palettes.map((p) => `${p.id}:${p.name}=${p.colors.map((c) => c[1]).join('')}`);

describe('mergePalettes', () => {
  it.each<[string, string[], string[], string[], string[]]>([
    // name, base, mine, theirs, merged
    ['two removals from one palette', ['p1:Skin=ABCD'], ['p1:Skin=BCD'], ['p1:Skin=ACD'], ['p1:Skin=CD']],
    ['a rename and a removal', ['p1:Skin=ABC'], ['p1:Skin tones=ABC'], ['p1:Skin=AC'], ['p1:Skin tones=AC']],
    ['both renamed: mine', ['p1:Skin=A'], ['p1:Mine=A'], ['p1:Theirs=A'], ['p1:Mine=A']],
    ['two additions, theirs first', ['p1:Skin=A'], ['p1:Skin=AB'], ['p1:Skin=AC'], ['p1:Skin=ACB']],
    ['a colour removed here and again there', ['p1:Skin=AB'], ['p1:Skin=B'], ['p1:Skin=B'], ['p1:Skin=B']],
    ['a palette removed here that theirs changed stays, changed', ['p1:Skin=A', 'p2:Sky=E'], ['p1:Skin=A'], ['p1:Skin=A', 'p2:Sky=EF'], ['p1:Skin=A', 'p2:Sky=EF']],
    ['a palette removed here that theirs left alone goes', ['p1:Skin=A', 'p2:Sky=E'], ['p1:Skin=A'], ['p1:Skin=AB', 'p2:Sky=E'], ['p1:Skin=AB']],
    ['a palette each added', ['p1:Skin=A'], ['p1:Skin=A', 'p2:Sky=E'], ['p1:Skin=A', 'p3:Sea=F'], ['p1:Skin=A', 'p3:Sea=F', 'p2:Sky=E']],
    ['the same new palette in both (a first run in each)', [], ['p1:Palette 1=A'], ['p1:Palette 1=B'], ['p1:Palette 1=BA']],
  ])('%s', (_name, base, mine, theirs, merged) => {
    const out = mergePalettes(palettes(1, ...base), palettes(2, ...mine), palettes(3, ...theirs));
    expect(lines(out)).toEqual(merged);
    expect(out.rev).toBe(3);
  });

  it('takes colours in any spelling the file has, keeps the active palette mine chose, and mine whole over no file', () => {
    const file = normalPalettes({ rev: 5, active: 'p1', palettes: [{ id: 'p1', name: 'Skin', colors: ['#aa0000', '#bb0000', 'red'] }, { id: 'p2', name: 'Sky' }] });
    const base = palettes(5, 'p1:Skin=AB', 'p2:Sky=');
    const mine = { ...palettes(6, 'p1:Skin=B', 'p2:Sky='), active: 'p2' };
    const out = mergePalettes(base, mine, file);
    expect(lines(out)).toEqual(['p1:Skin=B', 'p2:Sky=']);
    expect(out.active).toBe('p2');
    expect(mergePalettes(base, mine, null)).toBe(mine);
  });
});

describe('normalPalettes', () => {
  it('numbers a palette without an id, or with an id an earlier one has, by its place, clear of every other id', () => {
    const read = normalPalettes({ palettes: [{ name: 'Hand' }, { id: 'p-1', name: 'Skin' }, { id: 'p-1', name: 'Copy' }, { id: 0, name: 'Zero' }] });
    expect(read.palettes.map((p) => `${p.id}:${p.name}`)).toEqual(['p-1-2:Hand', 'p-1:Skin', 'p-3:Copy', 'p-4:Zero']);
    expect(read.active).toBe('p-1-2');
  });
});
