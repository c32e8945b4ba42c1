import { afterEach, describe, expect, it, vi } from 'vitest';
import { monitor, SettingsFile, type FakeWindow } from '../shared/testing/fake';
import { testApp } from '../shared/testing/testApp';

// A 1920 x 1080 screen (or 3840 x 2160 at scale 2) with the dock and the drawer, in logical
// pixels; the fake keeps them physical.
function desktop(drawer: Partial<FakeWindow>, dock: Partial<FakeWindow> | null, scale = 1) {
  const phys = (w: Partial<FakeWindow>) => ({
    x: w.x! * scale, y: w.y! * scale, width: w.width! * scale, height: w.height! * scale, scale,
  });
  const windows: Record<string, Partial<FakeWindow>> = { cajon: phys(drawer) };
  if (dock) windows.main = phys(dock);
  return testApp({ label: 'cajon', monitors: [monitor(0, 0, 1920 * scale, 1080 * scale, scale)], windows });
}

const DOCK_TOP = { x: 700, y: 100, width: 400, height: 80 };
const DOCK_LOW = { x: 700, y: 800, width: 400, height: 80 };
const BELOW = { x: 700, y: 184, width: 500, height: 228 }; // room down to 1070: 886
const ABOVE = { x: 700, y: 500, width: 500, height: 228 }; // room down to the dock's top - 4: 296

describe('fitCajonToContent', () => {
  it.each([
    ['below the dock, content that fits', BELOW, DOCK_TOP, 1, 300, undefined, [700, 184, 500, 301], false],
    ['below the dock, content equal to the room', BELOW, DOCK_TOP, 1, 886, 420, [700, 184, 420, 886], false],
    ['above the dock, taller than the room: moves up', ABOVE, DOCK_LOW, 1, 600, undefined, [700, 196, 500, 600], false],
    ['above the dock, taller than the screen: stops 10 px below the top', ABOVE, DOCK_LOW, 1, 1000, undefined, [700, 10, 500, 786], true],
    ['beside the dock (no overlap), the screen bottom limits', { ...ABOVE, x: 100 }, DOCK_LOW, 1, 400, undefined, [100, 500, 500, 401], false],
    ['no dock window', ABOVE, null, 1, 400, undefined, [700, 500, 500, 401], false],
    ['off every monitor: no limit', { ...BELOW, x: 5000 }, null, 1, 3000, undefined, [5000, 184, 500, 3001], false],
    ['scale 2, below the dock', BELOW, DOCK_TOP, 2, 300, undefined, [700, 184, 500, 301], false],
    ['scale 2, above the dock', ABOVE, DOCK_LOW, 2, 1000, undefined, [700, 10, 500, 786], true],
  ])('%s', async (_what, drawer, dock, scale, content, width, [x, y, w, h], atMax) => {
    const app = desktop(drawer, dock, scale);
    const seen: boolean[] = [];
    app.store.subscribe(() => seen.push(app.store.get().cajonAtmax));
    await app.store.actions.fitCajonToContent(content, false, width);
    const win = app.fake.windows.get('cajon')!;
    expect([win.x, win.y, win.width, win.height].map((v) => v / scale)).toEqual([x, y, w, h]);
    expect(app.store.get().cajonAtmax).toBe(atMax);
    expect(seen).toEqual(atMax ? [true] : []);
    expect(win.visible).toBe(true); // the fake's windows start visible; showing is tested below
  });

  it('changes of one pixel or less are not applied, and neither is a width alone', async () => {
    const app = desktop(BELOW, DOCK_TOP);
    for (const content of [226, 227]) await app.store.actions.fitCajonToContent(content, false, 300);
    await app.store.actions.fitCajonToContent(0, true);
    expect(app.fake.callsOf('plugin:window|set_size')).toEqual([]);
    expect(app.fake.callsOf('plugin:window|show')).toEqual([]);
  });

  it('a failed move keeps the room, and shows the window once when allowed', async () => {
    const app = desktop({ ...ABOVE, visible: false } as Partial<FakeWindow>, DOCK_LOW);
    app.fake.fail('plugin:window|set_position', 'no');
    await app.store.actions.fitCajonToContent(600, true);
    await app.store.actions.fitCajonToContent(500, true);
    const win = app.fake.windows.get('cajon')!;
    expect([win.y, win.height]).toEqual([500, 296]);
    expect(app.store.get().cajonAtmax).toBe(true);
    expect(app.fake.callsOf('plugin:window|show')).toHaveLength(1);
    expect(win.visible).toBe(true);
  });
});

describe('growCajon', () => {
  afterEach(() => vi.useRealTimers());

  const heights = (app: ReturnType<typeof desktop>) =>
    app.fake.callsOf('plugin:window|set_size').map((a) => a.height);

  it('requests at 0, 100 and 200 ms after a resize lead to one fit at 430 ms with the last', async () => {
    vi.useFakeTimers({ now: 10_000 });
    const app = desktop(BELOW, DOCK_TOP);
    await app.store.actions.growCajon(300, false);
    expect(heights(app)).toEqual([301]);
    for (const h of [310, 320, 330]) {
      await app.store.actions.growCajon(h, false);
      await vi.advanceTimersByTimeAsync(100);
    }
    // now 300 ms after the resize; the trailing fit runs at 430 ms
    await vi.advanceTimersByTimeAsync(129);
    expect(heights(app)).toEqual([301]);
    await vi.advanceTimersByTimeAsync(1);
    expect(heights(app)).toEqual([301, 331]);
    // 400 ms after that resize a request runs at once again
    await vi.advanceTimersByTimeAsync(400);
    await app.store.actions.growCajon(350, false);
    expect(heights(app)).toEqual([301, 331, 351]);
  });

  it('a request that may show runs at once and drops the waiting one; a height of 0 does nothing', async () => {
    vi.useFakeTimers({ now: 10_000 });
    const app = desktop(BELOW, DOCK_TOP);
    await app.store.actions.growCajon(300, false);
    await app.store.actions.growCajon(310, false);
    await app.store.actions.growCajon(Number.NaN, true);
    await app.store.actions.growCajon(400, true);
    await vi.advanceTimersByTimeAsync(1000);
    expect(heights(app)).toEqual([301, 401]);
    expect(app.fake.callsOf('plugin:window|show')).toHaveLength(1);
  });
});

describe('saveCajonConfig', () => {
  it('keeps the promotion flags of the disk, ids 12 and "12" being one', async () => {
    const sc = (id: string | number, promoted: boolean) => ({ id, folderId: 'f-general', targetPath: '/t', name: 'n', kind: 'doc', subLabel: '', promoted });
    const app = testApp({ label: 'cajon' });
    const file = new SettingsFile({ version: 1, theme: 'dark', language: 'es', shortcuts: [sc(12, true)] });
    file.join(app.fake);
    await app.store.actions.saveCajonConfig({
      folders: [{ id: 'f-general', name: 'General' }], shortcuts: [sc('12', false), sc('13', true)],
      view: 'icons', fabCorner: 'bl', lastFolder: 'f-general',
    });
    expect(file.doc).toMatchObject({
      shortcuts: [sc('12', true), sc('13', true)], cajonView: 'icons', cajonFabCorner: 'bl',
    });
  });
});
