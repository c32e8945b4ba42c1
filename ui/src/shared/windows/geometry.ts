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

// The palette: below or above the dock (the roomier half first), beside it when both overlap.
export function paletteBesideDock(dock: Rect, m: Edges, s: number, W = 544, H = 504): PlacedGeometry {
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
  return physical(x, y, W, H, s);
}

// The notes window (k = 8) and the drawer (k = 8, or 0 in the teaser mode): below the dock in the
// upper half of the monitor, above it in the lower half; no overlap test.
export function besideDock(dock: Rect, m: Edges, s: number, W: number, H: number, k: number): PlacedGeometry {
  const x = besideX(dock, m, W, k);
  let y: number;
  if (m.B - m.T < H + 2 * (2 + k)) {
    y = roundHalfUp(m.T + (m.B - m.T - H) / 2);
  } else {
    const t = upperHalf(dock, m) ? dock.y + dock.h + GAP : dock.y - H - GAP;
    y = roundHalfUp(clamp(roundHalfUp(t), m.T + 2 - k, m.B - H - 2 - k));
  }
  return physical(x, y, W, H, s);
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
