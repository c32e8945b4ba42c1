// The notes host's window arithmetic, as pure functions: the notes window's height fit, a pinned
// note's size clamps, its placement on its monitor, and the tween that moves and sizes it (the
// overshooting curve into the maximised state, the ease-in-out curve out of it). Logical pixels
// throughout; rounding is to the nearest integer with halves going up.

import { roundHalfUp } from '../shared/windows/geometry';

export interface Rect {
  x: number;
  y: number;
  w: number;
  h: number;
}

// ---- the notes window ----

export const NOTES_MIN_HEIGHT = 576;
export const NOTES_INK_MIN_HEIGHT = 400;
// The window's least height (its record's minimum): where the room is short of the minimum the
// window takes the room, down to this, so it does not reach past its monitor or over the dock.
export const NOTES_LEAST_HEIGHT = 416;
export const HEIGHT_ANIMATION_MS = 320;
export const HEIGHT_STEP_MS = 40;

export interface HeightFitInput {
  wanted: number; // the page's content height, rounded
  ink: boolean;
  innerHeight: number;
  // The room down to 10 px above the bottom of the monitor that holds the window, or to 4 px
  // above a dock below it, less the window's frame; none when no monitor holds it.
  room?: number;
}

export interface HeightFit {
  atMax: boolean;
  target: number;
  change: boolean;
}

export function fitHeight({ wanted, ink, innerHeight, room }: HeightFitInput): HeightFit {
  const r = room ?? wanted;
  const atMax = wanted - r > 2;
  const least = ink ? NOTES_INK_MIN_HEIGHT : NOTES_LEAST_HEIGHT;
  const min = Math.min(ink ? NOTES_INK_MIN_HEIGHT : NOTES_MIN_HEIGHT, Math.max(r, least));
  const target = Math.max(Math.min(wanted, Math.max(r, 0)), min);
  return { atMax, target, change: Math.abs(target - innerHeight) > 2 };
}

// The room below the window's top on its monitor: the monitor's bottom (physical, divided by the
// window's scale) minus the window's logical top, 10 px of margin and the frame, rounded down.
export function roomBelow(monitorBottomPhysical: number, scale: number, top: number, frameHeight: number): number {
  return Math.floor(monitorBottomPhysical / scale - top - 10 - frameHeight);
}

// Ease-out cubic over the animation's progress t in [0, 1].
export function heightStep(start: number, target: number, t: number): number {
  const p = Math.min(1, Math.max(0, t));
  return roundHalfUp(start + (target - start) * (1 - (1 - p) ** 3));
}

// ---- pinned notes ----

export const STIK_DEFAULT = { w: 300, h: 400 };
export const STIK_WIDTH = [120, 600] as const;
export const STIK_HEIGHT = [60, 900] as const;
export const TWEEN_STEP_MS = 12;

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

// A size request's width and height: 0 or not a number takes the default, then the limits.
export function stikSize(w: number, h: number): { w: number; h: number } {
  return {
    w: roundHalfUp(clamp(w || STIK_DEFAULT.w, STIK_WIDTH[0], STIK_WIDTH[1])),
    h: roundHalfUp(clamp(h || STIK_DEFAULT.h, STIK_HEIGHT[0], STIK_HEIGHT[1])),
  };
}

export interface Edges {
  L: number;
  T: number;
  R: number;
  B: number;
}

// The wanted top-left kept 2 px inside the monitor for a window of w x h.
export function clampIntoMonitor(x: number, y: number, w: number, h: number, m: Edges): { x: number; y: number } {
  return {
    x: roundHalfUp(clamp(x, m.L + 2, Math.max(m.L + 2, m.R - w - 2))),
    y: roundHalfUp(clamp(y, m.T + 2, Math.max(m.T + 2, m.B - h - 2))),
  };
}

// Which corner stays put between two rectangles: the right edge when it moved no more than the
// left one, the bottom edge likewise.
export function anchorOf(next: Rect, prev: Rect): { ax: 'l' | 'r'; ay: 't' | 'b' } {
  const right = Math.abs(next.x + next.w - (prev.x + prev.w));
  const left = Math.abs(next.x - prev.x);
  const bottom = Math.abs(next.y + next.h - (prev.y + prev.h));
  const top = Math.abs(next.y - prev.y);
  return { ax: right <= left ? 'r' : 'l', ay: bottom <= top ? 'b' : 't' };
}

// The tween's progress after `elapsed` ms, capped at 1. Into the maximised state it starts at
// 0.03 and ends after about 259 ms; out of it it takes 320 ms.
export function tweenProgress(elapsed: number, maximised: boolean): number {
  return Math.min(1, maximised ? (elapsed / 280) * 1.05 + 0.03 : elapsed / 320);
}

// The cubic Bézier timing curve with control points (x1, y1) and (x2, y2) at progress p: the
// curve parameter is found by 14 bisection steps whose first probe is p itself.
export function cubicBezier(x1: number, y1: number, x2: number, y2: number, p: number): number {
  if (p <= 0) return 0;
  if (p >= 1) return 1;
  const at = (a: number, b: number, t: number) => 3 * (1 - t) ** 2 * t * a + 3 * (1 - t) * t ** 2 * b + t ** 3;
  let lo = 0;
  let hi = 1;
  let t = p;
  for (let i = 0; i < 14; i++) {
    if (at(x1, x2, t) < p) lo = t;
    else hi = t;
    t = (lo + hi) / 2;
  }
  return at(y1, y2, t);
}

// The eased value: the overshooting curve into the maximised state, ease-in-out cubic otherwise.
export function tweenEase(p: number, maximised: boolean): number {
  if (maximised) return cubicBezier(0.34, 1.3, 0.64, 1, p);
  return p < 0.5 ? 4 * p ** 3 : 1 - (-2 * p + 2) ** 3 / 2;
}

// One step's rectangle: x and width from `from`, y and height from the vertical start.
export function tweenRect(from: Rect, vertical: { y: number; h: number }, to: Rect, e: number): Rect {
  return {
    x: roundHalfUp(from.x + (to.x - from.x) * e),
    w: roundHalfUp(from.w + (to.w - from.w) * e),
    y: roundHalfUp(vertical.y + (to.y - vertical.y) * e),
    h: roundHalfUp(vertical.h + (to.h - vertical.h) * e),
  };
}

export const within2 = (a: number, b: number) => Math.abs(a - b) <= 2;
