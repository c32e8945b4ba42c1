// Placement rules as pure functions of rectangles: where a side window goes beside the dock, the
// palette or the notes window, in logical pixels, with its physical position and size. The
// shell-reading side (placement.ts) gathers the rectangles and calls these.
//
// Rounding is to the nearest integer with halves going up (2.5 -> 3, -2.5 -> -2). A placed
// coordinate is clamped into its axis's range: from 6 px beyond the monitor's near edge to 10 px
// inside its far edge (clamp terms 2 and 8).

import type { Monitor, Point } from '../client/shell';

export interface PlacedGeometry {
  x: number;
  y: number;
  px: number;
  py: number;
  pw: number;
  ph: number;
}

// Logical rectangle edges.
export interface Edges {
  L: number;
  T: number;
  R: number;
  B: number;
}

export interface Rect {
  x: number;
  y: number;
  w: number;
  h: number;
}

export const roundHalfUp = (v: number): number => Math.floor(v + 0.5);

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(v, lo));

const GAP = 4;
const MARGIN = 10;

// The first monitor whose physical rectangle holds the point 10 px right of and below `outer`
// (left and top edges inclusive).
export function monitorHolding(monitors: Monitor[], outer: Point): Monitor | undefined {
  const x = outer.x + 10;
  const y = outer.y + 10;
  return monitors.find(
    (m) =>
      x >= m.position.x && x < m.position.x + m.size.width &&
      y >= m.position.y && y < m.position.y + m.size.height,
  );
}

export function edgesOf(m: Monitor, scale: number): Edges {
  return {
    L: m.position.x / scale,
    T: m.position.y / scale,
    R: (m.position.x + m.size.width) / scale,
    B: (m.position.y + m.size.height) / scale,
  };
}

export function physical(x: number, y: number, w: number, h: number, s: number): PlacedGeometry {
  return { x, y, px: roundHalfUp(x * s), py: roundHalfUp(y * s), pw: roundHalfUp(w * s), ph: roundHalfUp(h * s) };
}

function upperHalf(dock: Rect, m: Edges): boolean {
  return dock.y + dock.h / 2 <= m.T + (m.B - m.T) / 2;
}

// x of a window W wide beside the dock: centred on a narrow monitor, else the dock's left edge
// clamped into [L + 2 - k, R - W - 2 - k], centring below W + 2 (2 + k).
function besideX(dock: Rect, m: Edges, W: number, k: number): number {
  if (m.R - m.L < W + 2 * (2 + k)) return roundHalfUp(m.L + (m.R - m.L - W) / 2);
  return roundHalfUp(clamp(dock.x, m.L + 2 - k, m.R - W - 2 - k));
}

// The palette window's size as its record asks for it (logical).
export const PALETTE_SIZE = { w: 544, h: 504 } as const;

// The palette: below or above the dock (the roomier half first), beside it when both overlap;
// where that still covers the dock, the placement away from it (`awayFromDock`).
export function paletteBesideDock(
  dock: Rect, m: Edges, s: number, W: number = PALETTE_SIZE.w, H: number = PALETTE_SIZE.h, least = PALETTE_LEAST,
): PlacedGeometry {
  let x = besideX(dock, m, W, 8);
  let y: number;
  if (m.B - m.T < H + 2 * MARGIN) {
    y = roundHalfUp(m.T + (m.B - m.T - H) / 2);
  } else {
    const clampY = (v: number) => roundHalfUp(clamp(v, m.T - 6, m.B - H - 10));
    const overlaps = (v: number) =>
      x < dock.x + dock.w && dock.x < x + W && v < dock.y + dock.h + GAP && v + H > dock.y - GAP;
    const below = dock.y + dock.h + GAP;
    const above = dock.y - H - GAP;
    const order = upperHalf(dock, m) ? [below, above] : [above, below];
    const free = order.map(clampY).find((v) => !overlaps(v));
    if (free !== undefined) {
      y = free;
    } else {
      const right = dock.x + dock.w + GAP;
      const left = dock.x - W - GAP;
      const side = m.R - MARGIN - right >= left - (m.L + MARGIN) ? right : left;
      if (side === roundHalfUp(clamp(side, m.L - 6, m.R - W - 10))) {
        x = side;
        y = clampY(roundHalfUp(dock.y));
      } else {
        const roomAbove = dock.y - GAP - (m.T + MARGIN);
        const roomBelow = m.B - MARGIN - (dock.y + dock.h + GAP);
        y = roomAbove >= roomBelow ? clampY(above) : clampY(below);
      }
    }
  }
  return placedOffDock({ x, y, w: W, h: H }, dock, m, s, least, 8);
}

// The notes window (k = 8) and the drawer (k = 8, or 0 in the teaser mode): below the dock in the
// upper half of the monitor, above it in the lower half; where that covers the dock, the
// placement away from it (`awayFromDock`).
export function besideDock(
  dock: Rect, m: Edges, s: number, W: number, H: number, k: number, least: Size = { w: W, h: H },
): PlacedGeometry {
  const x = besideX(dock, m, W, k);
  let y: number;
  if (m.B - m.T < H + 2 * (2 + k)) {
    y = roundHalfUp(m.T + (m.B - m.T - H) / 2);
  } else {
    const t = upperHalf(dock, m) ? dock.y + dock.h + GAP : dock.y - H - GAP;
    y = roundHalfUp(clamp(roundHalfUp(t), m.T + 2 - k, m.B - H - 2 - k));
  }
  return placedOffDock({ x, y, w: W, h: H }, dock, m, s, least, k);
}

// ---- windows beside the dock never cover its bar ----

// The least sizes a placed window shrinks to: the notes window's and the palette family's
// records' minimums; the drawer keeps its size.
export const NOTES_LEAST: Size = { w: 320, h: 416 };
export const PALETTE_LEAST: Size = { w: 480, h: 400 };

export interface Size {
  w: number;
  h: number;
}

// The dock's bar: the window less its 6 px transparent margin, which may lie under a window.
const DOCK_INSET = 6;
export const barOf = (dock: Rect): Rect => inset(dock, DOCK_INSET);

const inset = (r: Rect, d: number): Rect => ({ x: r.x + d, y: r.y + d, w: r.w - 2 * d, h: r.h - 2 * d });

function placedOffDock(at: Rect, dock: Rect, m: Edges, s: number, least: Size, k: number): PlacedGeometry {
  const r = rectsOverlap(at, barOf(dock)) ? awayFromDock(dock, m, { w: at.w, h: at.h }, least, k) : at;
  return physical(r.x, r.y, r.w, r.h, s);
}

// A window of `size` that would cover the dock's bar, put where it does not: the room below and
// above the dock (in the order the rules beside the dock use: below first in the upper half),
// then left and right (the roomier first), each 4 px from the dock and within the clamp range
// of k; where none holds the whole window, the side where it keeps the most of itself, shrunk
// toward `least`; where not even that fits, its least size on the roomiest side, clamped onto
// the monitor: over the dock, but shown above it with its own drag handle or close control.
export function awayFromDock(dock: Rect, m: Edges, size: Size, least: Size, k: number): Rect {
  const lo = { x: m.L + 2 - k, y: m.T + 2 - k };
  const hi = { x: m.R - 2 - k, y: m.B - 2 - k }; // far ends of the window's edges
  const clampX = (w: number, v: number) => roundHalfUp(Math.max(lo.x, Math.min(v, hi.x - w)));
  const clampY = (h: number, v: number) => roundHalfUp(Math.max(lo.y, Math.min(v, hi.y - h)));
  const rooms = {
    below: hi.y - (dock.y + dock.h + GAP),
    above: dock.y - GAP - lo.y,
    right: hi.x - (dock.x + dock.w + GAP),
    left: dock.x - GAP - lo.x,
  };
  type Side = keyof typeof rooms;
  const vertical = (side: Side) => side === 'below' || side === 'above';
  // The window on a side, its length across the dock cut to the side's room.
  const on = (side: Side, w: number, h: number): Rect => {
    if (vertical(side)) {
      const hh = Math.min(h, Math.floor(rooms[side]));
      const y = side === 'below' ? dock.y + dock.h + GAP : dock.y - GAP - hh;
      return { x: clampX(w, dock.x), y: roundHalfUp(y), w, h: hh };
    }
    const ww = Math.min(w, Math.floor(rooms[side]));
    const x = side === 'right' ? dock.x + dock.w + GAP : dock.x - GAP - ww;
    return { x: roundHalfUp(x), y: clampY(h, dock.y), w: ww, h };
  };
  const across = (side: Side) => (vertical(side) ? 'h' : 'w');
  const order: Side[] = [
    ...((upperHalf(dock, m) ? ['below', 'above'] : ['above', 'below']) as Side[]),
    ...((rooms.right >= rooms.left ? ['right', 'left'] : ['left', 'right']) as Side[]),
  ];
  const whole = order.find((side) => rooms[side] >= size[across(side)]);
  if (whole) return on(whole, size.w, size.h);
  const shrunk = order
    .filter((side) => rooms[side] >= least[across(side)])
    .map((side) => on(side, size.w, size.h))
    .reduce<Rect | undefined>((best, r) => (!best || r.w * r.h > best.w * best.h ? r : best), undefined);
  if (shrunk) return shrunk;
  const roomiest = order.reduce((a, b) => (rooms[b] - least[across(b)] > rooms[a] - least[across(a)] ? b : a));
  const r = on(roomiest, least.w, least.h);
  return { x: clampX(least.w, r.x), y: clampY(least.h, r.y), w: least.w, h: least.h };
}

// The collector and the pinned palette: 56 px right of and 36 px below the palette, kept inside
// the palette's monitor (edges divided by the palette's own scale) when one holds it.
export function fromPalette(palette: Point, s: number, m: Edges | undefined, W: number, H: number): PlacedGeometry {
  let x = roundHalfUp(palette.x / s + 56);
  let y = roundHalfUp(palette.y / s + 36);
  if (m) {
    x = roundHalfUp(Math.min(Math.max(m.L - 6, m.R - W - 10), Math.max(x, m.L - 6)));
    y = roundHalfUp(Math.min(Math.max(m.T - 6, m.B - H - 10), Math.max(y, m.T - 6)));
  }
  return physical(x, y, W, H, s);
}

// A new pinned note: cascaded 28 px per note already open (modulo 8) from the notes window, and
// kept 2 px inside its monitor. Logical position only.
export function pinnedNoteCascade(notes: Point, s: number, count: number, m: Edges | undefined): Point {
  const n = count % 8;
  let x = roundHalfUp(notes.x / s + 40 + 28 * n);
  let y = roundHalfUp(notes.y / s + 30 + 28 * n);
  if (m) {
    x = roundHalfUp(Math.min(Math.max(m.L + 2, m.R - 300 - 2), Math.max(x, m.L + 2)));
    y = roundHalfUp(Math.min(Math.max(m.T + 2, m.B - 400 - 2), Math.max(y, m.T + 2)));
  }
  return { x, y };
}

// The configurator at its saved logical position, scaled by `s`.
export function configuratorAt(saved: Point, s: number): PlacedGeometry {
  return physical(roundHalfUp(saved.x), roundHalfUp(saved.y), 800, 480, s);
}

// The context menu at the click point (logical screen pixels), under the main window's scale.
export function contextMenuAt(x: number, y: number, s: number): PlacedGeometry {
  return physical(x, y, 250, 420, s);
}

// Open intervals intersecting on both axes.
export function rectsOverlap(a: Rect, b: Rect): boolean {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

// The lowest a window's bottom may grow to: `bottom`, or 4 px above the dock when the window
// starts above the dock's bottom within the dock's columns (growing, it would cover the dock).
export function bottomAboveDock(win: { x: number; y: number; w: number }, dock: Rect | null | undefined, bottom: number): number {
  if (dock && win.x < dock.x + dock.w && dock.x < win.x + win.w && win.y < dock.y + dock.h) {
    return Math.min(bottom, dock.y - GAP);
  }
  return bottom;
}

// ---- keeping windows on the monitors ----

// A window may hang 6 px past a monitor's edge, as the clamp lets it (the dock's margin).
const OVERHANG = 6;

// The parts of `r` that no rectangle of `covers` covers.
function uncovered(r: Rect, covers: Rect[]): Rect[] {
  let parts = r.w > 0 && r.h > 0 ? [r] : [];
  for (const c of covers) {
    parts = parts.flatMap((p) => {
      if (!rectsOverlap(p, c)) return [p];
      const out: Rect[] = [];
      const top = Math.max(p.y, c.y);
      const bottom = Math.min(p.y + p.h, c.y + c.h);
      if (c.y > p.y) out.push({ x: p.x, y: p.y, w: p.w, h: c.y - p.y });
      if (c.y + c.h < p.y + p.h) out.push({ x: p.x, y: c.y + c.h, w: p.w, h: p.y + p.h - c.y - c.h });
      if (c.x > p.x) out.push({ x: p.x, y: top, w: c.x - p.x, h: bottom - top });
      if (c.x + c.w < p.x + p.w) out.push({ x: c.x + c.w, y: top, w: p.x + p.w - c.x - c.w, h: bottom - top });
      return out.filter((o) => o.w > 0 && o.h > 0);
    });
  }
  return parts;
}

const rectOf = (m: Edges): Rect => ({ x: m.L, y: m.T, w: m.R - m.L, h: m.B - m.T });

const overlapArea = (a: Rect, b: Rect) =>
  Math.max(0, Math.min(a.x + a.w, b.x + b.w) - Math.max(a.x, b.x)) *
  Math.max(0, Math.min(a.y + a.h, b.y + b.h) - Math.max(a.y, b.y));

const distance = (a: Rect, b: Rect) =>
  Math.hypot(
    Math.max(0, b.x - (a.x + a.w), a.x - (b.x + b.w)),
    Math.max(0, b.y - (a.y + a.h), a.y - (b.y + b.h)),
  );

// The monitor a window belongs to: the one that holds the most of it, else the nearest; none
// without monitors.
export function homeMonitor(r: Rect, monitors: Edges[]): Edges | undefined {
  let best: Edges | undefined;
  let bestArea = 0;
  let bestDistance = Infinity;
  for (const m of monitors) {
    const area = overlapArea(r, rectOf(m));
    const d = distance(r, rectOf(m));
    if (area > bestArea || (bestArea === 0 && area === 0 && d < bestDistance)) {
      best = m;
      bestArea = area;
      bestDistance = d;
    }
  }
  return best;
}

// Where window `r` goes so that all of it (less the 6 px it may hang over an edge) is on a
// monitor: null when it already is (also across the seam of two monitors), else its place on
// its home monitor by the side windows' clamp, [L - 6, R - w - 10] on each axis; a window
// larger than that range starts at its near end, so its start stays on the screen.
export function keptOnMonitors(r: Rect, monitors: Edges[]): Point | null {
  if (monitors.length === 0) return null;
  if (uncovered(inset(r, OVERHANG), monitors.map(rectOf)).length === 0) return null;
  const m = homeMonitor(r, monitors)!;
  const at = {
    x: roundHalfUp(Math.max(m.L - OVERHANG, Math.min(r.x, m.R - r.w - 10))),
    y: roundHalfUp(Math.max(m.T - OVERHANG, Math.min(r.y, m.B - r.h - 10))),
  };
  return at.x === roundHalfUp(r.x) && at.y === roundHalfUp(r.y) ? null : at;
}

// The widest a window may be on monitor `m` and still lie whole on it by that clamp.
export const widestOn = (m: Edges): number => m.R - m.L - 10 + OVERHANG;
