import { describe, expect, it } from 'vitest';
import { monitor } from '../testing/fake';
import { testApp } from '../testing/testApp';
import { roundHalfUp, type PlacedGeometry } from './geometry';

// Logical layouts, placed on a desktop at each scale factor: the logical result must not
// depend on the scale, and the physical one is the logical times the scale, rounded half up.
type Layout = { monitor: [number, number]; dock: [number, number, number, number] };

function desktop(s: number, l: Layout, extra: Record<string, [number, number, number, number]> = {}, label = 'main') {
  const [mw, mh] = l.monitor;
  const [dx, dy, dw, dh] = l.dock;
  const windows: Record<string, { x: number; y: number; width: number; height: number; scale: number }> = {
    main: { x: dx * s, y: dy * s, width: dw * s, height: dh * s, scale: s },
  };
  for (const [label, [x, y, w, h]] of Object.entries(extra)) windows[label] = { x: x * s, y: y * s, width: w * s, height: h * s, scale: s };
  return testApp({ label, monitors: [monitor(0, 0, mw * s, mh * s, s)], windows });
}

const at = (x: number, y: number, w: number, h: number, s: number): PlacedGeometry => ({
  x, y, px: roundHalfUp(x * s), py: roundHalfUp(y * s), pw: roundHalfUp(w * s), ph: roundHalfUp(h * s),
});

const SCALES = [1, 1.25, 1.5, 2];
const HD: [number, number] = [1920, 1080];

describe.each(SCALES)('at scale factor %s', (s) => {
  it.each<[string, Layout, [number, number]]>([
    ['below a dock in the upper half, 4 px under it', { monitor: HD, dock: [800, 100, 400, 80] }, [800, 184]],
    ['above a dock in the lower half', { monitor: HD, dock: [700, 950, 520, 80] }, [700, 442]],
    ['beside a dock too tall for either', { monitor: HD, dock: [100, 300, 1000, 400] }, [1104, 300]],
    ['centred on a monitor narrower than 564 and lower than 524', { monitor: [560, 520], dock: [10, 10, 100, 50] }, [8, 8]],
  ])('palette: %s', async (_n, layout, [x, y]) => {
    const app = desktop(s, layout);
    expect(await app.windows.placePaletteBesideDock()).toEqual(at(x, y, 544, 504, s));
  });

  it.each<[string, Layout, [number, number]]>([
    ['below in the upper half', { monitor: HD, dock: [800, 100, 400, 80] }, [800, 184]],
    ['above in the lower half', { monitor: HD, dock: [700, 950, 520, 80] }, [700, 370]],
    ['clamped 10 px inside the far edge', { monitor: HD, dock: [1700, 100, 200, 80] }, [1490, 184]],
  ])('notes: %s', async (_n, layout, [x, y]) => {
    const app = desktop(s, layout);
    expect(await app.windows.placeNotepadBesideDock()).toEqual(at(x, y, 420, 576, s));
  });

  it('drawer: the teaser stays 2 px inside, the normal drawer may pass the near edge by 6', async () => {
    const right = desktop(s, { monitor: HD, dock: [1800, 10, 100, 40] });
    expect(await right.windows.placeDrawerBesideDock(300, 197, 0)).toEqual(at(1618, 54, 300, 197, s));
    expect(await right.windows.placeDrawerBesideDock()).toEqual(at(1410, 54, 500, 228, s));
    const left = desktop(s, { monitor: HD, dock: [-40, 10, 100, 40] });
    expect((await left.windows.placeDrawerBesideDock(300, 197, 0))?.x).toBe(2);
    expect((await left.windows.placeDrawerBesideDock())?.x).toBe(-6);
  });

  it('collector and pinned palette from the palette, kept on its monitor', async () => {
    const app = desktop(s, { monitor: HD, dock: [0, 0, 100, 50] }, { palette: [1800, 50, 544, 504] });
    expect(await app.windows.placeFromPalette(268, 237)).toEqual(at(1642, 86, 268, 237, s));
    const mid = desktop(s, { monitor: HD, dock: [0, 0, 100, 50] }, { palette: [400, 200, 544, 504] });
    expect(await mid.windows.placeFromPalette(252, 120)).toEqual(at(456, 236, 252, 120, s));
    const none = desktop(s, { monitor: HD, dock: [0, 0, 100, 50] });
    expect(await none.windows.placeFromPalette(268, 237)).toBeNull();
  });

  it('configurator: the saved scale wins, else the scale of the monitor holding the window', async () => {
    const app = desktop(s, { monitor: HD, dock: [10, 10, 800, 480] });
    expect(await app.windows.restoreConfiguratorGeometry({ configuratorPosition: { x: 100.4, y: 50.6, scaleFactor: 1.25 } }))
      .toEqual({ x: 100, y: 51, px: 125, py: 64, pw: 1000, ph: 600 });
    expect(await app.windows.restoreConfiguratorGeometry({ configuratorPosition: { x: 100.4, y: 50.6, scaleFactor: null } }))
      .toEqual(at(100, 51, 800, 480, s));
    expect(await app.windows.restoreConfiguratorGeometry({ configuratorPosition: { x: 0, y: 0 } })).toBeNull();
  });

  it('pinned notes cascade 28 px per open note (modulo 8) and stay 2 px inside', async () => {
    const notes = (x: number, y: number, open: number) => {
      const extra: Record<string, [number, number, number, number]> = {};
      for (let i = 0; i < open; i++) extra[`stikka-${i}`] = [0, 0, 300, 400];
      const app = desktop(s, { monitor: HD, dock: [0, 0, 100, 50] }, { notepad: [x, y, 420, 576], ...extra }, 'notepad');
      return app.windows.pinnedNotePosition();
    };
    expect(await notes(100, 100, 3)).toEqual({ x: 224, y: 214 });
    expect(await notes(100, 100, 8)).toEqual({ x: 140, y: 130 });
    expect(await notes(1800, 900, 0)).toEqual({ x: 1618, y: 678 });
  });

  it('context menu at the click point, 250 x 420', async () => {
    const app = desktop(s, { monitor: HD, dock: [0, 0, 100, 50] });
    expect(await app.windows.contextMenuGeometry(300.5, 40)).toEqual(at(300.5, 40, 250, 420, s));
  });
});

describe('placement edge cases', () => {
  it('a fractional dock position never takes the side placement', async () => {
    // Physical x 1201 at 1.25 is logical 960.8: the palette goes below, where there is more room.
    const app = testApp({
      monitors: [monitor(0, 0, 2400, 1350, 1.25)],
      windows: { main: { x: 1201, y: 375, width: 1250, height: 500, scale: 1.25 } },
    });
    expect(await app.windows.placePaletteBesideDock()).toEqual(at(961, 566, 544, 504, 1.25));
  });

  it('falls back to the current monitor when none holds the dock, and yields none on a failure', async () => {
    const app = testApp({ monitors: [monitor(0, 0, 1920, 1080)], windows: { main: { x: 5000, y: 100, width: 400, height: 80 } } });
    app.fake.reply('plugin:window|current_monitor', monitor(3840, 0, 1920, 1080));
    expect((await app.windows.placePaletteBesideDock())?.x).toBe(5000);
    app.fake.fail('plugin:window|inner_size', 'gone');
    expect(await app.windows.placePaletteBesideDock()).toBeNull();
  });

  it.each([[2.5, 3], [-2.5, -2], [1.4999, 1], [-0.5, 0]])('roundHalfUp(%s) = %s', (v, r) => expect(roundHalfUp(v)).toBe(r));
});
