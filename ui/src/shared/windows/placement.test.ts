import { describe, expect, it } from 'vitest';
import { monitor } from '../testing/fake';
import { testApp } from '../testing/testApp';
import { keptOnMonitors, roundHalfUp, type Edges, type PlacedGeometry, type Rect } from './geometry';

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

  // The rules' own places where they would cover the dock's bar (the window less its 6 px
  // margin): below or above first, then left or right, then cut toward the least size, and at
  // the least size over the dock only where nothing else fits. [x, y, width, height]
  it.each<[string, 'palette' | 'notes' | 'drawer', Layout, [number, number, number, number]]>([
    ['palette centred on a small monitor: below the dock, cut to the room', 'palette',
      { monitor: [560, 520], dock: [10, 10, 100, 50] }, [6, 64, 544, 446]],
    ['notes on a short screen with the dock low: right of it', 'notes',
      { monitor: [1024, 600], dock: [100, 510, 120, 80] }, [224, 14, 420, 576]],
    ['notes above a wide low dock, cut to the room', 'notes',
      { monitor: [1024, 600], dock: [100, 510, 900, 80] }, [100, -6, 420, 512]],
    ['notes below a wide dock at the top, cut to the room', 'notes',
      { monitor: [1024, 600], dock: [100, 0, 900, 80] }, [100, 84, 420, 506]],
    ['notes left of a wide dock on the right, cut to the room', 'notes',
      { monitor: [1024, 300], dock: [380, 100, 640, 80] }, [-6, -6, 382, 576]],
    ['palette with no side that holds its least size: least size, over the dock', 'palette',
      { monitor: [1024, 600], dock: [300, 260, 400, 80] }, [300, -6, 480, 400]],
    ['drawer above a low dock on a short screen, as the rule puts it', 'drawer',
      { monitor: [1024, 600], dock: [100, 510, 300, 80] }, [100, 278, 500, 228]],
  ])('away from the dock: %s', async (_n, kind, layout, [x, y, w, h]) => {
    const app = desktop(s, layout);
    const placed = kind === 'palette' ? app.windows.placePaletteBesideDock()
      : kind === 'notes' ? app.windows.placeNotepadBesideDock() : app.windows.placeDrawerBesideDock();
    expect(await placed).toEqual(at(x, y, w, h, s));
  });

  it('the collector from a palette over the dock goes below the dock instead', async () => {
    const app = desktop(s, { monitor: HD, dock: [60, 40, 300, 80] }, { palette: [0, 0, 544, 504] });
    expect(await app.windows.placeFromPalette(268, 237)).toEqual(at(60, 124, 268, 237, s));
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

  // A window put back where it covers the dock's bar goes beside the dock, at its own size (the
  // palette by its rule beside the dock); one clear of the bar, or with no room beside the dock,
  // stays. The dock [760, 500, 400, 80] lies in the upper half, its bar 6 px inside it.
  // [window x, y, w, h], then where it goes (null: stays)
  it.each<[string, string, [number, number, number, number], [number, number] | null]>([
    ['the notes window over the bar: left of the dock, the roomier side, as neither below nor above holds it',
      'notepad', [700, 450, 420, 576], [336, 494]],
    ['the pinned palette over the bar: below the dock', 'orlet', [800, 520, 252, 120], [760, 584]],
    ['the palette, grown to its page, over the bar: where its rule puts it, right of the dock', 'palette',
      [700, 450, 544, 534], [1164, 500]],
    ['over the dock\'s transparent margin only: stays', 'notepad', [700, 400, 252, 102], null],
    ['beside the dock already: stays', 'notepad', [336, 494, 420, 576], null],
    ['no side that holds it: stays, over the dock', 'notepad', [0, 0, 1900, 1070], null],
  ])('off the dock: %s', async (_n, label, [x, y, w, h], to) => {
    const app = desktop(s, { monitor: HD, dock: [760, 500, 400, 80] }, { [label]: [x, y, w, h] });
    expect(await app.windows.keepOffDock(label)).toBe(to !== null);
    const win = app.fake.windows.get(label)!;
    expect([win.x, win.y]).toEqual(to ? [roundHalfUp(to[0] * s), roundHalfUp(to[1] * s)] : [x * s, y * s]);
  });

  it('context menu at the click point, 250 x 420', async () => {
    const app = desktop(s, { monitor: HD, dock: [0, 0, 100, 50] });
    expect(await app.windows.contextMenuGeometry(300.5, 40)).toEqual(at(300.5, 40, 250, 420, s));
  });
});

describe('placement edge cases', () => {
  it('a fractional dock position never takes the side placement, and then goes left of the dock', async () => {
    // Physical x 1201 at 1.25 is logical 960.8: the rule's place below covers the tall dock, so
    // the palette goes where it does not, on its left.
    const app = testApp({
      monitors: [monitor(0, 0, 2400, 1350, 1.25)],
      windows: { main: { x: 1201, y: 375, width: 1250, height: 500, scale: 1.25 } },
    });
    expect(await app.windows.placePaletteBesideDock()).toEqual(at(413, 300, 544, 504, 1.25));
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

describe('keeping a window on the monitors', () => {
  const LEFT: Edges = { L: 0, T: 0, R: 1600, B: 1000 };
  const RIGHT: Edges = { L: 1600, T: 0, R: 3200, B: 1000 };
  const SMALL: Edges = { L: 0, T: 0, R: 1024, B: 600 };
  // [case, window x, y, w, h, monitors, where it goes (null: it stays)]
  it.each<[string, Rect, Edges[], { x: number; y: number } | null]>([
    ['saved on a monitor that is not there: onto the nearest, whole', { x: 2500, y: 500, w: 150, h: 80 }, [LEFT], { x: 1440, y: 500 }],
    ['saved past the corner of a smaller screen', { x: 1300, y: 880, w: 200, h: 80 }, [SMALL], { x: 814, y: 510 }],
    ['its monitor switched off', { x: 2000, y: 500, w: 300, h: 80 }, [LEFT], { x: 1290, y: 500 }],
    ['partly past the bottom: up to 10 px inside it', { x: 100, y: 950, w: 200, h: 80 }, [LEFT], { x: 100, y: 910 }],
    ['most of it on the right monitor: onto that one', { x: 3100, y: -50, w: 300, h: 80 }, [LEFT, RIGHT], { x: 2890, y: -6 }],
    ['wider than its monitor: its start on the screen', { x: 300, y: 100, w: 1214, h: 80 }, [SMALL], { x: -6, y: 100 }],
    ['across the seam of two monitors: stays', { x: 1500, y: 100, w: 200, h: 80 }, [LEFT, RIGHT], null],
    ['6 px past the edge, its transparent margin: stays', { x: -6, y: -6, w: 200, h: 80 }, [LEFT], null],
    ['no monitors listed: stays', { x: 5000, y: 0, w: 200, h: 80 }, [], null],
  ])('%s', (_n, r, monitors, to) => {
    expect(keptOnMonitors(r, monitors)).toEqual(to);
  });

  it('a monitor mirrored over another does not count twice', () => {
    const mirror: Edges = { L: 0, T: 0, R: 800, B: 1000 };
    expect(keptOnMonitors({ x: 700, y: 100, w: 400, h: 80 }, [mirror, mirror])).toEqual({ x: 390, y: 100 });
  });
});
