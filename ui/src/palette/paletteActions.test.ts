import { describe, expect, it, vi } from 'vitest';
import { openPalette } from '../shared/actions/sideWindows';
import { testApp } from '../shared/testing/testApp';

// The palette opener of the side windows, watched: the collector reopens the palette through it.
vi.mock('../shared/actions/sideWindows', async (real) => {
  const actual = await real<typeof import('../shared/actions/sideWindows')>();
  return { ...actual, openPalette: vi.fn(actual.openPalette) };
});

const flush = () => new Promise((r) => setTimeout(r, 0));

function app(settings: Record<string, unknown> = {}, windows: Record<string, object> = {}) {
  const a = testApp({ label: 'palette', windows: { palette: { x: 100, y: 100, width: 544, height: 504 }, ...windows } });
  let disk: Record<string, unknown> = { version: 1, theme: 'dark', language: 'en', ...settings };
  a.fake.reply('load_config', () => structuredClone(disk)).reply('save_config', (args: { config: Record<string, unknown> }) => {
    disk = args.config;
    return null;
  });
  return { ...a, disk: () => disk };
}

describe('collector and pinned palette', () => {
  it('opens beside the palette, kept inside its monitor, and stores where it opened', async () => {
    const a = app({}, { palette: { x: 1800, y: 50, width: 544, height: 504 } });
    await a.store.actions.openRecolector();
    await flush();
    const w = a.fake.windows.get('recolector')!;
    // 1800 + 56 = 1856 is clamped to 1920 - 268 - 10; the geometry is applied once created.
    expect([w.x, w.y, w.width, w.height]).toEqual([1642, 86, 268, 237]);
    expect(w.record).toMatchObject({ url: 'index.html?window=recolector', visible: false, x: 1642, y: 86 });
    expect(a.disk()).toMatchObject({ recolectorVisible: true, recolectorPosition: { x: 1642, y: 86 } });
    expect(a.store.get().recolectorVisible).toBe(true);
    expect(a.fake.emittedOf('config-updated')).toHaveLength(1);
  });

  it('without a palette and a saved position it opens centred and stores (0, 0); a saved one is used as it is', async () => {
    const a = app({}, {});
    a.fake.windows.delete('palette');
    await a.store.actions.openOrlet();
    expect(a.fake.windows.get('orlet')!.record).toMatchObject({ center: true, width: 252, height: 120 });
    expect(a.disk()).toMatchObject({ orletVisible: true, orletPosition: { x: 0, y: 0 } });

    const b = app({ recolectorPosition: { x: 30, y: 40 } });
    await b.store.actions.openRecolector();
    await flush();
    const w = b.fake.windows.get('recolector')!;
    expect([w.x, w.y]).toEqual([30, 40]);
    expect(b.fake.callsOf('plugin:window|set_position')).toEqual([]);
  });

  it('opening an open window closes it and stores its position; closing a closed one stores visible false', async () => {
    const a = app({ recolectorVisible: true }, { recolector: { x: 500, y: 300, width: 268, height: 237, scale: 1 } });
    await a.store.actions.openRecolector();
    expect(a.fake.windows.has('recolector')).toBe(false);
    expect(a.disk()).toMatchObject({ recolectorVisible: false, recolectorPosition: { x: 500, y: 300 } });

    await a.store.actions.closeOrlet();
    expect(a.disk()).toMatchObject({ orletVisible: false });
    expect(a.fake.emittedOf('config-updated')).toHaveLength(2);
  });

  it('a window whose position cannot be read is still closed', async () => {
    const a = app({}, { orlet: {} });
    a.fake.fail('plugin:window|outer_position', 'gone');
    await a.store.actions.closeOrlet();
    expect(a.fake.windows.has('orlet')).toBe(false);
    expect(a.log.lines).toEqual([{ level: 'warn', text: 'Error saving orlet position before close:', error: 'gone' }]);
  });
});

describe('ensurePaletteOpen', () => {
  it('an open palette is shown and focused', async () => {
    const a = app({}, { palette: { visible: false } });
    await a.store.actions.ensurePaletteOpen();
    expect(a.fake.windows.get('palette')!.visible).toBe(true);
    expect(a.fake.callsOf('plugin:window|set_focus')).toEqual([{ label: 'palette' }]);
  });

  it('a closed palette is reopened at its last position, through the dock\'s openPalette', async () => {
    const a = app();
    a.fake.windows.delete('palette');
    const asked: unknown[] = [];
    vi.mocked(openPalette).mockImplementationOnce(async (_core, o) => void asked.push(o));
    await a.store.actions.ensurePaletteOpen();
    expect(asked).toEqual([{ atLastPos: true }]);
    vi.mocked(openPalette).mockImplementationOnce(async () => { throw new Error('no window'); });
    await a.store.actions.ensurePaletteOpen();
    expect(a.log.lines).toMatchObject([{ level: 'error', text: 'Error ensuring palette open:' }]);
  });
});
