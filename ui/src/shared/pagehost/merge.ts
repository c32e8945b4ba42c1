// Three-way merges of a page's JSON document: `base` is what a change was made on, `mine` the
// change, `theirs` what the file (or the host) holds now, made by other windows, by hand, or by
// this window's own earlier changes. The result has both sides' changes; where both changed one
// value differently, `prefer` says whose stands (by default mine: the change being made now).
//
// A value neither side changed, or only one did, is never lost; an item that one side removed and
// the other changed stays, with the change, since nothing typed or picked is thrown away.
//
// Pure functions; they never throw on any JSON and never change their arguments.

export type Prefer = 'mine' | 'theirs';

type Json = unknown;
type Obj = Record<string, Json>;

function isObject(v: Json): v is Obj {
  return typeof v === 'object' && v !== null && !Array.isArray(v);
}

// Whether two JSON values are equal, whatever the order of their objects' members (an absent
// member and one that is undefined are the same).
export function sameJson(a: Json, b: Json): boolean {
  if (a === b) return true;
  if (typeof a !== 'object' || typeof b !== 'object' || a === null || b === null) return false;
  if (Array.isArray(a) !== Array.isArray(b)) return false;
  if (Array.isArray(a)) {
    const y = b as Json[];
    return a.length === y.length && a.every((v, i) => sameJson(v, y[i]));
  }
  const x = a as Obj;
  const y = b as Obj;
  const kx = Object.keys(x).filter((k) => x[k] !== undefined);
  const ky = Object.keys(y).filter((k) => y[k] !== undefined);
  return kx.length === ky.length && kx.every((k) => sameJson(x[k], y[k]));
}

// One value: the side that changed it, or `prefer` when both did, differently.
export function mergeValue(base: Json, mine: Json, theirs: Json, prefer: Prefer = 'mine'): Json {
  if (sameJson(mine, base)) return theirs;
  if (sameJson(theirs, base) || sameJson(mine, theirs)) return mine;
  return prefer === 'mine' ? mine : theirs;
}

// How each named member of an object is merged; the others by mergeValue.
export type MemberMerges = Record<string, (base: Json, mine: Json, theirs: Json) => Json>;

// An object member by member, theirs' members first in their order, then mine's new ones; a member
// one side removed and the other left alone is removed. Not both objects: mergeValue.
export function mergeMembers(base: Json, mine: Json, theirs: Json, members: MemberMerges = {}, prefer: Prefer = 'mine'): Json {
  if (!isObject(mine) || !isObject(theirs)) return mergeValue(base, mine, theirs, prefer);
  const b = isObject(base) ? base : {};
  const out: Obj = {};
  for (const key of new Set([...Object.keys(theirs), ...Object.keys(mine)])) {
    const merge = Object.hasOwn(members, key) ? members[key]! : (x: Json, m: Json, t: Json) => mergeValue(x, m, t, prefer);
    const v = merge(b[key], mine[key], theirs[key]);
    if (v !== undefined) out[key] = v;
  }
  return out;
}

// Whether an item that one side removed stays: the other side's copy (`item`) was changed since
// the copy the removal was made on (`was`, undefined when the base lacked the item: the other
// side added it).
export type KeepRemoved = (was: Json, item: Json, id: string) => boolean;

const changedSince: KeepRemoved = (was, item) => was === undefined || !sameJson(item, was);

// A list of items with ids (palettes, notes), item by item: theirs' items in their order, then the
// items mine added. An item both sides have is merged by `mergeItem` (with base undefined when
// neither had it before). An item one side removed goes unless `keep` says the other changed it
// (by default: its copy differs from the base's). Items without an id are theirs' as they are,
// and mine's new ones appended. Not both lists: mergeValue.
export function mergeById(
  base: Json, mine: Json, theirs: Json, idOf: (item: Json) => string | undefined,
  mergeItem: (base: Json, mine: Json, theirs: Json) => Json, keep: KeepRemoved = changedSince,
): Json {
  if (!Array.isArray(mine) || !Array.isArray(theirs)) return mergeValue(base, mine, theirs);
  const index = (list: Json[]) => {
    const byId = new Map<string, Json>();
    for (const item of list) {
      const id = idOf(item);
      if (id !== undefined && !byId.has(id)) byId.set(id, item);
    }
    return byId;
  };
  const b = index(Array.isArray(base) ? base : []);
  const m = index(mine);
  const t = index(theirs);
  const out: Json[] = [];
  const placed = new Set<string>();
  for (const item of theirs) {
    const id = idOf(item);
    if (id === undefined) {
      out.push(item);
      continue;
    }
    if (placed.has(id)) continue;
    placed.add(id);
    const was = b.get(id);
    if (m.has(id)) out.push(mergeItem(was, m.get(id), item));
    else if (keep(was, item, id)) out.push(item);  // mine removed it; kept if theirs changed it
  }
  for (const item of mine) {
    const id = idOf(item);
    if (id === undefined) {
      if (!(Array.isArray(base) && base.some((x) => sameJson(x, item))) && !theirs.some((x) => sameJson(x, item))) out.push(item);
      continue;
    }
    if (placed.has(id) || t.has(id)) continue;
    placed.add(id);
    const was = b.get(id);
    if (keep(was, item, id)) out.push(item);  // theirs removed it; kept if mine changed it
  }
  return out;
}

// A list used as a set (a palette's colours): theirs' entries in their order without the ones mine
// removed, then the ones mine added. Entries are the same when `keyOf` gives one key.
export function mergeSet(base: Json, mine: Json, theirs: Json, keyOf: (entry: Json) => string = (e) => JSON.stringify(e)): Json {
  if (!Array.isArray(mine) || !Array.isArray(theirs)) return mergeValue(base, mine, theirs);
  const keys = (list: Json[]) => new Set(list.map(keyOf));
  const b = keys(Array.isArray(base) ? base : []);
  const m = keys(mine);
  const t = keys(theirs);
  const out = theirs.filter((e) => !(b.has(keyOf(e)) && !m.has(keyOf(e))));
  const seen = keys(out);
  for (const e of mine) {
    const k = keyOf(e);
    if (b.has(k) || t.has(k) || seen.has(k)) continue;
    seen.add(k);
    out.push(e);
  }
  return out;
}
