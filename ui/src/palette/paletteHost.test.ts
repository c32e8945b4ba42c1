import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { testPage } from '../shared/testing/testPage';
import { testApp } from '../shared/testing/testApp';
import { QUIET_REFUSALS, RETRY_MS } from '../shared/pagehost';
import { PALETTES_CHANGED } from '../shared/client/commands';
import { PaletteHost, huntKeyParts } from './paletteHost';
import type { PaletteMode } from './modes';

const PATH = '/opt/m/resources/palette/index.html';
// A palettes file as the page itself reads it (so the host takes it as it is).
const DOC4 = { rev: 4, active: 'p-1', palettes: [{ id: 'p-1', name: 'Skin', colors: ['#AA0000'] }] };
const withColors = (rev: number, ...colors: string[]) => ({ ...DOC4, rev, palettes: [{ ...DOC4.palettes[0]!, colors }] });
const LABEL: Record<PaletteMode, string> = { main: 'palette', pod: 'recolector', pin: 'orlet' };

async function host(
  mode: PaletteMode, settings: Record<string, unknown> = {}, win = { x: 100, y: 100, width: 268, height: 237 },
  others: Record<string, { x: number; y: number; width: number; height: number }> = {},
) {
  const label = LABEL[mode];
  const app = testApp({ label, windows: { ...others, [label]: { ...win, visible: false } } });
  app.fake.reply('get_palette_asset', PATH).reply('load_config', { version: 1, theme: 'light', language: 'en', ...settings })
    .reply('load_palettes', DOC4).reply('save_palettes', null).reply('lupa_start', null).reply('lupa_stop', null);
  const page = testPage();
  const h = new PaletteHost(app, app.log, mode, page.win);
  h.page.attach(page.frame);
  await h.start();
  return { app, page, h, win: app.fake.windows.get(label)! };
}

const settle = () => vi.advanceTimersByTimeAsync(0);
const ready = async (s: Awaited<ReturnType<typeof host>>, mode?: string) => {
  s.page.fromPage({ type: 'mirvane-ready', mode: mode ?? s.h.mode });
  await settle();
};

beforeEach(() => vi.useFakeTimers({ now: 1_700_000_000_000 }));
afterEach(() => vi.useRealTimers());

describe('start and handshake', () => {
  it.each([
    ['main', '?mirvane=1&lang=en&_t=1700000000000'],
    ['pod', '?mirvane=1&pod=1&lang=en&_t=1700000000000'],
    ['pin', '?mirvane=1&pin=1&lang=en&_t=1700000000000'],
  ] as const)('%s: the address, the mode in every activation, the saved position', async (mode, query) => {
    const key = { main: 'palettePosition', pod: 'recolectorPosition', pin: 'orletPosition' }[mode];
    const s = await host(mode, { [key]: { x: 640, y: 32 } });
    expect(s.h.frame.get().address).toBe(`asset://localhost${PATH}${query}`);
    expect([s.win.x, s.win.y]).toEqual([640, 32]);
    s.h.page.frameLoaded();
    await vi.advanceTimersByTimeAsync(1000);
    expect(s.page.messages()).toEqual([{ type: 'mirvane-activate', mode }, { type: 'mirvane-activate', mode }]);
  });

  it('a saved place over the dock\'s bar, which grew or moved since, puts the window beside the dock as it is shown', async () => {
    const dock = { main: { x: 760, y: 500, width: 400, height: 80 } };
    const s = await host('pin', { orletPosition: { x: 800, y: 520 } }, { x: 0, y: 0, width: 252, height: 120 }, dock);
    expect([s.win.x, s.win.y]).toEqual([800, 520]);
    await vi.advanceTimersByTimeAsync(2500);
    expect([s.win.x, s.win.y, s.win.visible]).toEqual([760, 584, true]);
  });

  it('answers ready with the palettes and the settings\' theme and language; shows after 2500 ms', async () => {
    const s = await host('main', { language: 'ja' });
    await ready(s);
    expect(s.page.messages()).toEqual([
      { type: 'mirvane-load', data: DOC4 },
      { type: 'mirvane-theme', theme: 'light' },
      { type: 'mirvane-lang', lang: 'ja' },
    ]);
    expect(s.win.visible).toBe(false);
    await vi.advanceTimersByTimeAsync(2500);
    expect(s.win.visible).toBe(true);
  });

  it('a page of the wrong mode is not answered and reloads once within 15 s', async () => {
    const s = await host('pod');
    const first = s.h.frame.get().address!;
    await ready(s, 'main');
    expect(s.h.frame.get().address).toBe(`${first}&_r=1700000000000`);
    expect(s.h.page.ready).toBe(false);
    await ready(s, 'main');
    expect(s.h.frame.get().address).toBe(`${first}&_r=1700000000000`);
    expect(s.page.messages('mirvane-load')).toEqual([]);
    expect(s.app.log.lines.map((l) => [l.level, l.text])).toEqual([
      ['error', '[Palette:recolector] ready con modo ajeno (main ≠ pod)'],
      ['warn', '[Palette:recolector] recarga de arranque (query corrupta, intento único)'],
      ['error', '[Palette:recolector] ready con modo ajeno (main ≠ pod)'],
    ]);
    // A page without a mode is answered.
    s.page.fromPage({ type: 'mirvane-ready' });
    await settle();
    expect(s.page.messages('mirvane-load')).toHaveLength(1);

    const late = await host('pin');
    await vi.advanceTimersByTimeAsync(15000);
    await ready(late, 'main');
    expect(late.h.frame.get().address).not.toContain('_r=');
  });

  it('the page reloaded after a wrong mode gets the theme and language stored by then', async () => {
    const s = await host('pod');
    await ready(s, 'main');
    s.app.fake.reply('load_config', { version: 1, theme: 'dark', language: 'es' });
    s.app.fake.deliver('config-updated');
    await settle();
    s.page.clear();
    await ready(s);
    expect(s.page.messages().slice(1)).toEqual([{ type: 'mirvane-theme', theme: 'dark' }, { type: 'mirvane-lang', lang: 'es' }]);
  });

  it('a missing page shows the fallback', async () => {
    const app = testApp({ label: 'orlet', windows: { orlet: { visible: false } } });
    app.fake.fail('get_palette_asset', 'Palette asset not found').reply('load_config', { version: 1 });
    const h = new PaletteHost(app, app.log, 'pin', testPage().win);
    await h.start();
    expect(h.frame.get().unavailable).toBe(true);
    expect(app.log.lines[0]).toMatchObject({ level: 'error', text: '[Palette:orlet] asset error:' });
  });
});

describe('the palettes over the file', () => {
  // A change of the page: the document it made it on, and the one it made.
  const change = (s: Awaited<ReturnType<typeof host>>, base: unknown, data: unknown, immediate = true) =>
    s.page.fromPage({ type: 'mirvane-save', base, data, immediate });

  it('a change is written on the file as read, above its revision; the page is not given back what it has', async () => {
    const s = await host('main');
    await ready(s);
    s.page.clear();
    change(s, DOC4, withColors(3, '#AA0000', '#BB0000'));
    await settle();
    expect(s.app.fake.callsOf('save_palettes')).toEqual([{ data: withColors(5, '#AA0000', '#BB0000'), base: DOC4 }]);
    // What the back end then sends every window, the writer's own included, and older writes.
    for (const doc of [withColors(5, '#AA0000', '#BB0000'), withColors(4, '#CC0000'), { palettes: [] }]) {
      s.app.fake.deliver('palettes-updated', doc);
    }
    expect(s.page.messages()).toEqual([]);
    // The next change is written on what the window wrote.
    change(s, withColors(5, '#AA0000', '#BB0000'), withColors(6, '#BB0000'));
    await settle();
    expect(s.app.fake.callsOf('save_palettes')[1]).toEqual({ data: withColors(6, '#BB0000'), base: withColors(5, '#AA0000', '#BB0000') });
  });

  it('a document with nothing of another side merged in is written and passed on as it came', async () => {
    const s = await host('pin');
    await ready(s);
    s.page.clear();
    const odd = { rev: 99, who: 'a page of its own' };
    change(s, DOC4, odd);
    await settle();
    expect(s.app.fake.callsOf('save_palettes')).toEqual([{ data: odd, base: DOC4 }]);
    const other = { rev: 120, colors: ['#112233'] };
    s.app.fake.deliver('palettes-updated', other);
    expect(s.page.messages()).toEqual([{ type: 'mirvane-sync', data: other }]);
  });

  it('another window\'s write is made on the change still waiting here, and the page is given it above its own revision', async () => {
    const s = await host('main');
    await ready(s);
    s.page.clear();
    change(s, DOC4, withColors(5, '#AA0000', '#BB0000'), false);
    s.app.fake.deliver('palettes-updated', withColors(6, '#CC0000', '#AA0000'));
    expect(s.page.messages()).toEqual([{ type: 'mirvane-sync', data: withColors(6, '#CC0000', '#AA0000', '#BB0000') }]);
    // The page made another change before it took that: it is made on the host's document too,
    // and the page, which will not take a revision below its own, is given one above it.
    change(s, withColors(5, '#AA0000', '#BB0000'), withColors(7, '#BB0000'), false);
    expect(s.page.messages().at(-1)).toEqual({ type: 'mirvane-sync', data: withColors(8, '#CC0000', '#BB0000') });
    await vi.advanceTimersByTimeAsync(800);
    expect(s.app.fake.callsOf('save_palettes')).toEqual([{ data: withColors(7, '#CC0000', '#BB0000'), base: withColors(6, '#CC0000', '#AA0000') }]);
  });

  it('a write refused because the file changed reads it again and writes the change on it', async () => {
    const s = await host('pod');
    await ready(s);
    const theirs = withColors(9, '#AA0000', '#CC0000');
    s.app.fake.reply('save_palettes', (a: { base: unknown }) => {
      if (JSON.stringify(a.base) !== JSON.stringify(theirs)) throw PALETTES_CHANGED;
      return null;
    });
    s.app.fake.reply('load_palettes', theirs);
    change(s, DOC4, withColors(5));
    await settle();
    expect(s.app.fake.callsOf('save_palettes')).toEqual([{ data: withColors(5), base: DOC4 }, { data: withColors(10, '#CC0000'), base: theirs }]);
    expect(s.page.messages('mirvane-sync')).toEqual([{ type: 'mirvane-sync', data: withColors(9, '#CC0000') }]);
    expect(s.app.log.lines).toEqual([]);
  });

  it('refusals with no other write behind them end the write, logged, and it is tried again later', async () => {
    const s = await host('main');
    await ready(s);
    s.app.fake.fail('save_palettes', PALETTES_CHANGED);
    change(s, DOC4, withColors(5));
    await settle();
    expect(s.app.fake.callsOf('save_palettes')).toHaveLength(QUIET_REFUSALS);
    expect(s.app.log.lines.map((l) => l.text)).toEqual([
      '[Palette:palette] save_palettes refused again and again with no other write seen: waiting for the next try:',
      '[Palette:palette] save_palettes error:',
    ]);
    s.app.fake.reply('save_palettes', null);
    await vi.advanceTimersByTimeAsync(RETRY_MS);
    expect(s.app.fake.callsOf('save_palettes').at(-1)).toEqual({ data: withColors(5), base: DOC4 });
  });

  it('saves 800 ms after the last change; a failed save is logged and written once the file can be', async () => {
    const s = await host('main');
    await ready(s);
    change(s, DOC4, withColors(5, '#AA0000', '#BB0000'), false);
    await vi.advanceTimersByTimeAsync(500);
    change(s, withColors(5, '#AA0000', '#BB0000'), withColors(6, '#BB0000'), false);
    await vi.advanceTimersByTimeAsync(800);
    expect(s.app.fake.callsOf('save_palettes')).toEqual([{ data: withColors(6, '#BB0000'), base: DOC4 }]);
    s.app.fake.fail('save_palettes', 'read-only');
    s.page.fromPage({ type: 'mirvane-save', base: withColors(6, '#BB0000'), data: withColors(7), final: true });
    await settle();
    expect(s.app.log.lines).toEqual([{ level: 'warn', text: '[Palette:palette] save_palettes error:', error: 'read-only' }]);
    s.app.fake.reply('save_palettes', null);
    await vi.advanceTimersByTimeAsync(RETRY_MS);
    expect(s.app.fake.callsOf('save_palettes').slice(-1)).toEqual([{ data: withColors(7), base: withColors(6, '#BB0000') }]);
    await vi.advanceTimersByTimeAsync(10 * RETRY_MS);
    expect(s.app.fake.callsOf('save_palettes')).toHaveLength(3);
  });
});

describe('a palettes file that cannot be read', () => {
  // The page, given nothing, starts from its own first palette and adds a colour to it.
  const own = { rev: 0, active: 'p-1', palettes: [{ id: 'p-1', name: 'Palette 1', colors: [] }] };
  const added = { ...own, rev: 11, palettes: [{ ...own.palettes[0]!, colors: ['#00FF00'] }] };
  // What the palettes read answers by the time the page's change is to be written: the file
  // still out of reach, a document there now, or no file.
  it.each<[string, (fake: Awaited<ReturnType<typeof host>>['app']['fake']) => unknown, unknown[], unknown[]]>([
    ['still unreadable', (f) => f.fail('load_palettes', 'Input/output error (os error 5)'), [], []],
    ['readable again', (f) => f.reply('load_palettes', DOC4),
      [{ data: withColors(11, '#AA0000', '#00FF00'), base: DOC4 }], [{ type: 'mirvane-sync', data: withColors(12, '#AA0000', '#00FF00') }]],
    ['gone', (f) => f.reply('load_palettes', null), [{ data: added, base: null }], []],
  ])('the page\'s change waits and is made on what the file holds: %s', async (_name, then, saved, given) => {
    const s = await host('main');
    s.app.fake.fail('load_palettes', 'Input/output error (os error 5)');
    await ready(s);
    expect(s.page.messages('mirvane-load')).toEqual([{ type: 'mirvane-load', data: null }]);
    expect(s.app.log.lines).toEqual([
      { level: 'warn', text: '[Palette:palette] load_palettes error:', error: 'Input/output error (os error 5)' },
    ]);
    then(s.app.fake);
    s.page.clear();
    s.page.fromPage({ type: 'mirvane-save', base: own, data: added, immediate: true });
    await settle();
    expect(s.app.fake.callsOf('save_palettes')).toEqual(saved);
    expect(s.page.messages()).toEqual(given);
    if (saved.length === 0) {
      // Tried again until the file reads.
      s.app.fake.reply('load_palettes', null);
      await vi.advanceTimersByTimeAsync(RETRY_MS);
      expect(s.app.fake.callsOf('save_palettes')).toEqual([{ data: added, base: null }]);
    }
  });

  it('gaining the focus gives the page the file once it reads, and a file changed meanwhile', async () => {
    const s = await host('pod');
    s.app.fake.fail('load_palettes', 'Permission denied (os error 13)');
    await ready(s);
    s.app.fake.reply('load_palettes', DOC4);
    s.page.clear();
    s.app.fake.deliver('window-focus', { focused: true });
    s.app.fake.deliver('window-focus', { focused: false });
    await settle();
    expect(s.page.messages()).toEqual([{ type: 'mirvane-blur' }, { type: 'mirvane-sync', data: DOC4 }]);
    s.app.fake.deliver('window-focus', { focused: true });
    await settle();
    s.app.fake.reply('load_palettes', withColors(5, '#EE0000'));
    s.app.fake.deliver('window-focus', { focused: true });
    await settle();
    expect(s.page.messages().slice(2)).toEqual([{ type: 'mirvane-sync', data: withColors(5, '#EE0000') }]);
  });
});

describe('fitting the window', () => {
  const size = (s: Awaited<ReturnType<typeof host>>) => [s.win.width, s.win.height];

  it.each([
    ['the collector adds 10 and keeps its minimum height', 'pod', { w: 300, h: 150 }, [300, 200], true],
    ['the pinned palette adds 10', 'pin', { w: 260, h: 90 }, [260, 100], true],
    ['no taller than the room down to 10 px above the monitor bottom', 'main', { w: 544, h: 2000 }, [544, 970], true],
    ['wider than the monitor less 20: dropped, not shown', 'main', { w: 1901, h: 500 }, [268, 237], false],
    ['a zero size is nothing', 'main', { w: 0, h: 500 }, [268, 237], false],
    ['under 2 px from the current size: only shown', 'pod', { w: 269, h: 226 }, [268, 237], true],
  ] as const)('%s', async (_n, mode, req, expected, shown) => {
    const s = await host(mode);
    s.page.fromPage({ type: 'mirvane-size', ...req });
    await settle();
    expect(size(s)).toEqual(expected);
    expect(s.win.visible).toBe(shown);
  });

  it('above the dock, no taller than down to 4 px above it; beside it, the room down to the monitor', async () => {
    const s = await host('main');
    s.app.fake.addWindow('main', { x: 300, y: 700, width: 500, height: 80 });
    s.page.fromPage({ type: 'mirvane-size', w: 544, h: 900 });
    await settle();
    expect(size(s)).toEqual([544, 596]);
    s.app.fake.windows.get('main')!.x = 700;
    await vi.advanceTimersByTimeAsync(500);
    s.page.fromPage({ type: 'mirvane-size', w: 544, h: 900 });
    await settle();
    expect(size(s)).toEqual([544, 900]);
  });

  it('resizes at most every 400 ms, the waiting request 30 ms after', async () => {
    const s = await host('main');
    s.page.fromPage({ type: 'mirvane-size', w: 500, h: 400 });
    await settle();
    for (const h of [410, 420, 430]) {
      await vi.advanceTimersByTimeAsync(100);
      s.page.fromPage({ type: 'mirvane-size', w: 500, h });
    }
    await vi.advanceTimersByTimeAsync(129);
    expect(size(s)).toEqual([500, 400]);
    await vi.advanceTimersByTimeAsync(1);
    expect(size(s)).toEqual([500, 430]);
    expect(s.app.fake.callsOf('plugin:window|set_size')).toHaveLength(2);
  });
});

describe('what the page asks for', () => {
  it.each([
    ['no key set', '', 'ok', [], 'First set the 🧲 shortcut in Configurator > Utilities.'],
    ['a chord, sent with the own window label', ' ctrl + shift + x ', 'ok', [{ keys: ['ctrl', 'shift', 'x'], windowLabel: 'recolector' }], null],
    ['only plus signs: set, but no valid keys', '+ +', 'no valid keys', [{ keys: [], windowLabel: 'recolector' }], 'The shortcut "+ +" is not a valid key'],
  ])('hunt key: %s', async (_n, key, reply, calls, notice) => {
    const s = await host('pod', { paletteHuntKey: key });
    s.app.fake.reply('do_simulate_keys', reply);
    s.page.fromPage({ type: 'mirvane-magnet' });
    await settle();
    expect(s.app.fake.callsOf('do_simulate_keys')).toEqual(calls);
    expect(s.h.notice).toBe(notice);
    await vi.advanceTimersByTimeAsync(2600);
    expect(s.h.notice).toBeNull();
  });

  it('hunt key: notices in Spanish or Japanese when set so; prog-hunt only with on; failures logged', async () => {
    const s = await host('pin', { paletteHuntKey: '', language: 'ja' });
    s.page.fromPage({ type: 'mirvane-prog-hunt', on: false });
    await settle();
    expect(s.h.notice).toBeNull();
    s.page.fromPage({ type: 'mirvane-prog-hunt', on: true });
    await settle();
    expect(s.h.notice).toBe('まず設定のユーティリティで🧲のショートカットを設定してください。');
    s.app.fake.fail('load_config', 'gone');
    s.page.fromPage({ type: 'mirvane-magnet' });
    await settle();
    expect(s.app.log.lines).toEqual([{ level: 'warn', text: '[Palette:orlet] imán falló:', error: 'gone' }]);
    expect(huntKeyParts('a+')).toEqual(['a']);
  });

  it('the magnifier runs in the palette and the collector, never in the pinned palette', async () => {
    const pod = await host('pod');
    pod.page.fromPage({ type: 'mirvane-lupa', on: true });
    pod.page.fromPage({ type: 'mirvane-lupa' });
    await settle();
    pod.app.fake.deliver('lupa-capture', { hex: '#A0B1C2' });
    expect(pod.app.fake.callsOf('lupa_start')).toEqual([{ x: 100, y: 100, w: 268, h: 237, once: false, target: 'recolector' }]);
    expect(pod.app.fake.callsOf('lupa_stop')).toHaveLength(1);
    expect(pod.page.messages()).toEqual([{ type: 'lupa-capture', hex: '#A0B1C2' }]);
    pod.app.fake.fail('lupa_start', 'busy');
    pod.page.fromPage({ type: 'mirvane-lupa', on: true, once: true });
    await settle();
    expect(pod.page.messages('mirvane-lupa-fallback')).toHaveLength(1);

    const pin = await host('pin');
    pin.page.fromPage({ type: 'mirvane-lupa', on: true });
    await settle();
    pin.app.fake.deliver('lupa-capture', { hex: '#A0B1C2' });
    pin.app.fake.deliver('lupa-state', { on: false });
    expect(pin.app.fake.callsOf('lupa_start')).toEqual([]);
    expect(pin.page.posted).toEqual([]);
  });

  it('PNG: proposes paleta.png, logs the outcome; nothing without data', async () => {
    const s = await host('pin');
    s.app.fake.reply('save_palette_png', true);
    s.page.fromPage({ type: 'mirvane-png', dataUrl: 'data:image/png;base64,AA==' });
    s.page.fromPage({ type: 'mirvane-png', dataUrl: '', name: 'x.png' });
    s.page.fromPage({ type: 'mirvane-toast', msg: 'copied' });
    await settle();
    expect(s.app.fake.callsOf('save_palette_png')).toEqual([{ dataUrl: 'data:image/png;base64,AA==', name: 'paleta.png' }]);
    s.app.fake.fail('save_palette_png', 'Invalid byte');
    s.page.fromPage({ type: 'mirvane-png', dataUrl: 'x', name: 'mine.png' });
    await settle();
    expect(s.app.log.lines.map((l) => [l.level, l.text, l.error])).toEqual([
      ['debug', '[Palette:orlet]', 'copied'],
      ['info', '[Palette:orlet] PNG guardado', undefined],
      ['warn', '[Palette:orlet] save_palette_png error:', 'Invalid byte'],
    ]);
  });

  it('the collector and the pinned palette open from the palette only; a collector asking for the palette writes first', async () => {
    const pod = await host('pod');
    const calls: string[] = [];
    const a = pod.app.store.actions;
    for (const name of ['openRecolector', 'openOrlet', 'closeRecolector', 'closeOrlet', 'ensurePaletteOpen'] as const) {
      vi.spyOn(a, name).mockImplementation(async () => void calls.push(name));
    }
    pod.page.fromPage({ type: 'mirvane-open-pod' });
    pod.page.fromPage({ type: 'mirvane-open-pin' });
    pod.page.fromPage({ type: 'mirvane-save', base: DOC4, data: withColors(9) });
    pod.page.fromPage({ type: 'mirvane-close-me', pal: true });
    await settle();
    expect(pod.app.fake.callsOf('save_palettes')).toEqual([{ data: withColors(9), base: DOC4 }]);
    expect(calls).toEqual(['ensurePaletteOpen', 'closeRecolector']);

    const main = await host('main');
    const m = main.app.store.actions;
    for (const name of ['openRecolector', 'openOrlet', 'closeRecolector'] as const) {
      vi.spyOn(m, name).mockImplementation(async () => void calls.push('main:' + name));
    }
    main.page.fromPage({ type: 'mirvane-open-pod' });
    main.page.fromPage({ type: 'mirvane-open-pin' });
    main.page.fromPage({ type: 'mirvane-close-me' });
    await settle();
    expect(calls.slice(2)).toEqual(['main:openRecolector', 'main:openOrlet']);
  });
});
