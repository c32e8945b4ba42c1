// The palettes document as the palette page holds it, for the host that writes it:
//
//   { "rev": <number>, "active": "<palette id>",
//     "palettes": [ { "id", "name", "colors": ["#RRGGBB", ...] } ] }
//
// `normalPalettes` reads any JSON as the page's own reading does (resources/palette/index.html,
// `take`), so that the host merges the documents the page builds on, not spellings of them: ids
// as text, names as text, colours upper-case and only "#RRGGBB". A palette without an id (one
// added by hand), or with an id an earlier palette has (one copied by hand), is numbered by its
// place ("p-3", "p-3-2" where another palette has that one), so it is a palette of its own in
// every window and the next write keeps it. A document without palettes keeps none (the page
// shows its own first palette until it changes).
//
// `mergePalettes` makes both sides' changes on one document, per palette and per colour: a
// rename and a removal in two windows, two removals from the same palette, a palette added in one
// and a colour in another all stay. Where both renamed one palette, or chose another active one,
// `mine` (the change being made) stands. The revision is the greater.
//
// Pure functions.

import { mergeById, mergeMembers, mergeSet, sameJson } from '../shared/pagehost/merge';

export interface Palette {
  id: string;
  name: string;
  colors: string[];
  [member: string]: unknown;
}

export interface PalettesDocument {
  rev: number;
  active?: string;
  palettes: Palette[];
  [member: string]: unknown;
}

const HEX = /^#[0-9A-F]{6}$/i;

// A document's revision: its `rev` when that is a finite number, else 0.
export function revisionOf(doc: unknown): number {
  const rev = (doc as { rev?: unknown } | null)?.rev;
  return typeof rev === 'number' && Number.isFinite(rev) ? rev : 0;
}

export function normalPalettes(doc: unknown): PalettesDocument {
  const d = typeof doc === 'object' && doc !== null && !Array.isArray(doc) ? (doc as Record<string, unknown>) : {};
  const list = (Array.isArray(d.palettes) ? d.palettes : [])
    .filter((p): p is Record<string, unknown> => typeof p === 'object' && p !== null);
  const taken = new Set(list.filter((p) => p.id).map((p) => String(p.id)));
  const seen = new Set<string>();
  const palettes = list.map((p, i) => {
    let id = p.id ? String(p.id) : '';
    if (id === '' || seen.has(id)) {
      const made = 'p-' + (i + 1);
      id = made;
      for (let k = 2; taken.has(id) || seen.has(id); k++) id = `${made}-${k}`;
    }
    seen.add(id);
    return {
      ...p,
      id,
      name: typeof p.name === 'string' ? p.name : '',
      colors: (Array.isArray(p.colors) ? p.colors : []).map(String).filter((c) => HEX.test(c)).map((c) => c.toUpperCase()),
    };
  });
  const out: PalettesDocument = { ...d, rev: revisionOf(d), palettes };
  if (palettes.length > 0) {
    const active = String(d.active || palettes[0]!.id);
    out.active = palettes.some((p) => p.id === active) ? active : palettes[0]!.id;
  }
  return out;
}

const idOf = (p: unknown) => (p as Palette | undefined)?.id;

export function mergePalettes(base: PalettesDocument | null, mine: PalettesDocument, theirs: PalettesDocument | null): PalettesDocument {
  // No file to build on (none yet, or one set aside): mine whole.
  if (theirs === null) return mine;
  const merged = mergeMembers(base ?? {}, mine, theirs, {
    rev: (_b, m, t) => Math.max(revisionOf({ rev: m }), revisionOf({ rev: t })),
    palettes: (b, m, t) => mergeById(b, m, t, idOf, (pb, pm, pt) => mergeMembers(pb ?? {}, pm, pt, {
      colors: (cb, cm, ct) => mergeSet(cb, cm, ct, (c) => String(c).toUpperCase()),
    })),
  });
  return normalPalettes(merged);
}

// Whether two documents hold the same palettes, whatever their revisions.
export function samePalettes(a: PalettesDocument | null, b: PalettesDocument | null): boolean {
  if (a === null || b === null) return a === b;
  return sameJson({ ...a, rev: 0 }, { ...b, rev: 0 });
}
