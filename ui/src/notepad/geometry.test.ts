import { describe, expect, it } from 'vitest';
import {
  anchorOf, clampIntoMonitor, cubicBezier, fitHeight, heightStep, roomBelow, stikSize, tweenEase, tweenProgress, tweenRect,
} from './geometry';

describe('notes window height fit', () => {
  it.each([
    // wanted, ink, inner height, room -> at max, target, change
    ['content shorter than the minimum', 300, false, 576, 1000, { atMax: false, target: 576, change: false }],
    ['drawing mode has a lower minimum', 300, true, 576, 1000, { atMax: false, target: 400, change: true }],
    ['taller content grows the window', 800, false, 576, 1000, { atMax: false, target: 800, change: true }],
    ['no more than the room', 2000, false, 576, 994, { atMax: true, target: 994, change: true }],
    ['2 px over the room is not at max', 996, false, 576, 994, { atMax: false, target: 994, change: true }],
    ['a short room cuts the minimum, down to the least 416', 900, false, 576, 500, { atMax: true, target: 500, change: true }],
    ['the least height wins over a shorter room', 900, false, 576, 300, { atMax: true, target: 416, change: true }],
    ['short content in a short room takes the room', 300, false, 576, 450, { atMax: false, target: 450, change: true }],
    ['a negative room counts as 0', 900, true, 400, -50, { atMax: true, target: 400, change: false }],
    ['no monitor: no limit', 2000, false, 576, undefined, { atMax: false, target: 2000, change: true }],
    ['a change of 2 px is none', 578, false, 576, 1000, { atMax: false, target: 578, change: false }],
  ])('%s', (_n, wanted, ink, innerHeight, room, expected) => {
    expect(fitHeight({ wanted, ink, innerHeight, room })).toEqual(expected);
  });

  it('the room runs down to 10 px above the monitor bottom, less the frame, rounded down', () => {
    expect(roomBelow(1080, 1, 76, 0)).toBe(994);
    expect(roomBelow(1620, 1.5, 100, 3)).toBe(967);
    expect(roomBelow(1081, 2, 0, 0)).toBe(530);
  });

  it('eases out over its 320 ms', () => {
    expect([0, 0.125, 0.5, 1, 1.5].map((t) => heightStep(576, 994, t))).toEqual([576, 714, 942, 994, 994]);
  });
});

describe('pinned note size and tween', () => {
  it.each([
    [50, 2000, { w: 120, h: 900 }],
    [0, 0, { w: 300, h: 400 }],
    [NaN, NaN, { w: 300, h: 400 }],
    [700.4, 30, { w: 600, h: 60 }],
    [250.5, 399.5, { w: 251, h: 400 }],
  ])('size %s x %s', (w, h, expected) => expect(stikSize(w, h)).toEqual(expected));

  it('stays 2 px inside its monitor, even when larger than it', () => {
    const m = { L: 0, T: 0, R: 1920, B: 1080 };
    expect(clampIntoMonitor(1800, 900, 300, 400, m)).toEqual({ x: 1618, y: 678 });
    expect(clampIntoMonitor(-40, -3.5, 300, 400, m)).toEqual({ x: 2, y: 2 });
    expect(clampIntoMonitor(100, 100, 3000, 2000, m)).toEqual({ x: 2, y: 2 });
  });

  it('keeps the corner whose edges moved least', () => {
    const old = { x: 100, y: 100, w: 300, h: 400 };
    expect(anchorOf({ x: 100, y: 100, w: 600, h: 900 }, old)).toEqual({ ax: 'l', ay: 't' });
    expect(anchorOf({ x: -200, y: -400, w: 600, h: 900 }, old)).toEqual({ ax: 'r', ay: 'b' });
    expect(anchorOf({ x: 100, y: 100, w: 300, h: 400 }, old)).toEqual({ ax: 'r', ay: 'b' });
  });

  it('into the maximised state: starts at 0.03, overshoots, and ends after about 259 ms', () => {
    expect(tweenProgress(0, true)).toBeCloseTo(0.03);
    expect(tweenProgress(258, true)).toBeLessThan(1);
    expect(tweenProgress(260, true)).toBe(1);
    expect(tweenProgress(160, false)).toBe(0.5);
    const curve = [0.2, 0.4, 0.6, 0.8].map((p) => tweenEase(p, true));
    expect(Math.max(...curve)).toBeGreaterThan(1);
    expect(tweenEase(0, true)).toBe(0);
    expect(tweenEase(1, true)).toBe(1);
    // The timing curve is symmetric in the identity case, whatever the bisection's first probe.
    expect(cubicBezier(1 / 3, 1 / 3, 2 / 3, 2 / 3, 0.37)).toBeCloseTo(0.37, 3);
  });

  it('out of it: ease-in-out, halfway at half the time', () => {
    expect([0, 0.25, 0.5, 0.75, 1].map((p) => tweenEase(p, false))).toEqual([0, 0.0625, 0.5, 0.9375, 1]);
  });

  it('moves x and width from where it was, y and height from the vertical start', () => {
    const from = { x: 100, y: 100, w: 300, h: 400 };
    const to = { x: 2, y: 2, w: 600, h: 900 };
    expect(tweenRect(from, { y: 100, h: 400 }, to, 0.5)).toEqual({ x: 51, y: 51, w: 450, h: 650 });
    expect(tweenRect(from, { y: 2, h: 900 }, to, 0.5)).toEqual({ x: 51, y: 2, w: 450, h: 900 });
  });
});
