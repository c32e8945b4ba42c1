import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ButtonConfig, Shortcut } from '../shared/client/records';
import { monitor } from '../shared/testing/fake';
import { testApp } from '../shared/testing/testApp';
import { closeContextMenu } from './menuWindow';

// The menu's closing, watched: the menu choices close it through it.
vi.mock('./menuWindow', async (real) => {
  const actual = await real<typeof import('./menuWindow')>();
  return { ...actual, closeContextMenu: vi.fn(actual.closeContextMenu) };
});

const btn = (id: number, action: string, extra: Partial<ButtonConfig> = {}): ButtonConfig => ({
  id, type: 'system', action, label: `B${id}`, emoji: '', ...extra,
});
const sc = (id: string, extra: Partial<Shortcut> = {}): Shortcut => ({
  id, folderId: 'f-art', targetPath: `/art/${id}`, name: `S${id}`, kind: 'doc', subLabel: 'art', promoted: true, ...extra,
});

// A main window whose settings file is `disk`; the menu window is open so "close" can be seen.
function dock(buttons: ButtonConfig[], disk: Record<string, unknown> = {}) {
  const app = testApp({ windows: { main: {}, contextmenu: {} } });
  let file: Record<string, unknown> = { version: 1, theme: 'dark', language: 'en', buttons, ...disk };
  app.fake.reply('load_config', () => structuredClone(file));
  app.fake.reply('save_config', (a: { config: Record<string, unknown> }) => {
    file = a.config;
    return null;
  });
  app.store.take({ buttons }); // as the dock reads them from the file
  return { ...app, file: () => file, a: app.store.actions };
}

// How often the menu was closed since the test began (each test watches one dock).
const hidden = () => vi.mocked(closeContextMenu).mock.calls.length;

beforeEach(() => {
  vi.mocked(closeContextMenu).mockClear();
  vi.useFakeTimers();
});
afterEach(() => vi.useRealTimers());

describe('editing the button list', () => {
  it('adds with the greatest id + 1 and the last offset 55 px to the right', () => {
    const app = dock([btn(3, 'a'), btn(7, 'b', { offset: { x: 110, y: 0 } })]);
    app.a.addButton({ type: 'media', action: 'play', label: 'Play', emoji: '▶️' });
    expect(app.store.get().buttons[2]).toMatchObject({ id: 8, offset: { x: 165, y: 0 }, action: 'play' });

    const empty = dock([]);
    empty.a.addButton({ type: 'media', action: 'play', label: 'Play', emoji: '▶️' });
    expect(empty.store.get().buttons).toEqual([expect.objectContaining({ id: 1, offset: { x: 55, y: 0 } })]);

    const first = dock([btn(4, 'x')]);
    first.a.configureFirstButton({ type: 'media', action: 'next', label: 'Next', emoji: '⏭️' });
    expect(first.store.get()).toMatchObject({
      buttons: [{ id: 1, offset: { x: 0, y: 0 }, action: 'next' }], configured: true, isFirstRun: false,
    });
  });

  it.each([
    [0, 2, 'B C A D'],
    [0, 1, 'B A C D'],
    [2, 0, 'C A B D'],
    [3, 1, 'A D B C'],
  ])('reorders %i to %i: %s, and saves once', async (from, to, order) => {
    const app = dock(['A', 'B', 'C', 'D'].map((l, i) => btn(i + 1, 'x', { label: l })));
    app.a.reorderButtons(from, to);
    expect(app.store.get().buttons.map((b) => b.label).join(' ')).toBe(order);
    await vi.advanceTimersByTimeAsync(300);
    expect(app.fake.callsOf('save_config')).toHaveLength(1);
  });

  it('fits the window to the bar plus 12 px, the pin button and its margin included', async () => {
    const app = dock([]);
    const els: Record<string, object> = {
      '.toolbar': { offsetHeight: 60, scrollWidth: 300, scrollHeight: 60 },
      '.positioning-fix-btn': { offsetHeight: 24 },
    };
    vi.stubGlobal('document', { querySelector: (sel: string) => els[sel] ?? null });
    try {
      app.a.setPositioning(true);
      expect(app.store.get().isPositioning).toBe(true);
      await vi.advanceTimersByTimeAsync(50); // the 50 ms wait, then the next frame
      expect(app.fake.callsOf('plugin:window|set_size')).toEqual([]);
      await vi.advanceTimersByTimeAsync(50);
      expect(app.fake.callsOf('plugin:window|set_size')).toEqual([{ width: 312, height: 100 }]);

      delete els['.positioning-fix-btn'];
      const fitted = app.a.resizeDock();
      await vi.advanceTimersByTimeAsync(50);
      expect(await fitted).toEqual({ width: 312, height: 72 });
      delete els['.toolbar'];
      const none = app.a.resizeDock();
      await vi.advanceTimersByTimeAsync(50);
      expect(await none).toBeNull();
      expect(app.fake.callsOf('plugin:window|set_size')).toHaveLength(2);
    } finally {
      vi.unstubAllGlobals();
    }
  });
});

describe('the bar kept clear', () => {
  it('a dock that grew under the windows that keep off it moves them beside it; the others stay', async () => {
    const app = testApp({
      monitors: [monitor(0, 0, 1920, 1080)],
      windows: {
        main: { x: 300, y: 200, width: 400, height: 72 },
        notepad: { x: 720, y: 150, width: 420, height: 576 },
        'stikka-1': { x: 900, y: 180, width: 300, height: 400 },
        companion: { x: 720, y: 150, width: 300, height: 300 },
        configurator: { x: 720, y: 150, width: 800, height: 480 },
        orlet: { x: 1300, y: 150, width: 252, height: 120 },
      },
    });
    app.store.take({ position: { x: 300, y: 200 } });
    vi.stubGlobal('document', { querySelector: (sel: string) => (sel === '.toolbar' ? { offsetHeight: 60, scrollWidth: 888, scrollHeight: 60 } : null) });
    try {
      const fitted = app.store.actions.resizeDock();
      await vi.advanceTimersByTimeAsync(50);
      expect(await fitted).toEqual({ width: 900, height: 72 });
    } finally {
      vi.unstubAllGlobals();
    }
    const at = (label: string) => [app.fake.windows.get(label)!.x, app.fake.windows.get(label)!.y];
    // Below the dock, which lies in the upper half; the pinned palette was clear of it.
    expect(['notepad', 'stikka-1', 'companion', 'configurator', 'orlet'].map(at)).toEqual([
      [300, 276], [300, 276], [720, 150], [720, 150], [1300, 150],
    ]);
  });
});

describe('menu actions', () => {
  it.each([
    ['setOpacity', 0.1, { opacity: 0.4 }],
    ['setOpacity', 'x', { opacity: 0.85 }],
    ['setSize', 1.3, { size: 1.3 }],
    ['setShowNames', false, { showNames: false }],
    ['setTextSize', 'large', { textSize: 'large' }],
    ['setOrderMode', 'drag', { orderMode: 'drag' }],
    ['unknownAction', 1, { opacity: 0.85 }],
  ])('%s %j sets %o and leaves the menu open', async (action, value, fields) => {
    const app = dock([btn(1, 'a')]);
    await app.a.handleMenuAction(action, value);
    expect(app.store.get()).toMatchObject(fields);
    expect(hidden()).toBe(0);
  });

  it('setTheme writes the theme and announces it', async () => {
    const app = dock([]);
    await app.a.handleMenuAction('setTheme', 'light');
    expect(app.file().theme).toBe('light');
    expect(app.rootClasses.has('light')).toBe(true);
    expect(app.fake.emittedOf('config-updated')).toHaveLength(1);
  });

  it('setPositioning and addSeparator close the menu', async () => {
    const app = dock([btn(2, 'a')]);
    await app.a.handleMenuAction('setPositioning', true);
    expect(app.store.get().isPositioning).toBe(true);
    await app.a.handleMenuAction('addSeparator');
    expect(app.store.get().buttons[1]).toMatchObject({ id: 3, type: 'extras', action: 'separator', label: '|', emoji: '|' });
    expect(hidden()).toBe(2);
  });

  it('delete removes the selected record, else the last one, and always closes', async () => {
    const app = dock([btn(1, 'a'), btn(2, 'b'), btn(3, 'c')]);
    app.store.set({ selectedButtonId: 1 });
    await app.a.handleMenuAction('delete');
    expect(app.store.get().buttons.map((b) => b.id)).toEqual([2, 3]);
    expect(app.store.get().selectedButtonId).toBeNull();
    await app.a.handleMenuAction('delete');
    expect(app.store.get().buttons.map((b) => b.id)).toEqual([2]);
    await app.a.handleMenuAction('delete');
    await app.a.handleMenuAction('delete');
    expect(app.store.get().buttons).toEqual([]);
    expect(hidden()).toBe(4);
  });

  // [action before, menu action, value, action after]
  it.each([
    ['clock', 'setClockFormat', '12', 'clock:12'],
    ['clockdate:12', 'setClockFormat', '24', 'clockdate:24'],
    ['timer:300', 'setTimerDuration', 29, 'timer:300'],
    ['timer:300', 'setTimerDuration', 5401, 'timer:300'],
    ['timer:60', 'setTimerDuration', 299.6, 'timer:300'],
    ['timer:600:mute', 'setTimerDuration', 90, 'timer:90:mute'],
    ['timer:600:mute', 'setTimerMute', false, 'timer:600'],
    ['timer:', 'setTimerMute', true, 'timer:300:mute'],
    ['clock', 'setTimerMute', true, 'clock'],
    ['alarm:06:00:mute', 'setAlarmTime', '07:30', 'alarm:07:30:mute'],
    ['alarm:06:00', 'setAlarmTime', '24:00', 'alarm:06:00'],
    ['alarm:06:00', 'setAlarmTime', '9:00', 'alarm:06:00'],
    ['alarm:7:05', 'setAlarmMute', true, 'alarm:7:05:mute'],
    ['alarm:', 'setAlarmMute', true, 'alarm:09:00:mute'],
    ['timer:60', 'setAlarmMute', true, 'timer:60'],
  ])('%s, %s %j: %s, menu open', async (before, action, value, after) => {
    const app = dock([btn(5, before)]);
    app.store.set({ selectedButtonId: 5 });
    await app.a.handleMenuAction(action, value);
    expect(app.store.get().buttons[0].action).toBe(after);
    expect(hidden()).toBe(0);
    await vi.advanceTimersByTimeAsync(300);
    expect(app.file().buttons).toEqual(app.store.get().buttons);
  });

  it('settings of a time button need a selection', async () => {
    const app = dock([btn(5, 'timer:60')]);
    await app.a.handleMenuAction('setTimerDuration', 90);
    await app.a.handleMenuAction('resetTimer');
    expect(app.store.get()).toMatchObject({ buttons: [{ action: 'timer:60' }], timerResetSeq: 0 });
  });

  it('resetTimer counts a reset request for the selected timer', async () => {
    const app = dock([btn(5, 'timer:60')]);
    app.store.set({ selectedButtonId: 5 });
    await app.a.handleMenuAction('resetTimer');
    await app.a.handleMenuAction('resetTimer');
    expect(app.store.get()).toMatchObject({ timerResetSeq: 2, timerResetId: 5 });
  });

  it('renameButton trims the name into label and inner text; blanks only close the menu', async () => {
    const app = dock([btn(1, 'key:b', { type: 'keyboard', innerText: 'b' })]);
    app.store.set({ selectedButtonId: 1 });
    await app.a.handleMenuAction('renameButton', '  Brush  ');
    expect(app.store.get().buttons[0]).toMatchObject({ label: 'Brush', innerText: 'Brush' });
    await app.a.handleMenuAction('renameButton', '   ');
    await app.a.handleMenuAction('renameButton', 7);
    expect(app.store.get().buttons[0].label).toBe('Brush');
    expect(hidden()).toBe(3);
  });

  it('renaming a promoted shortcut renames it in the drawer and on every dock button that shows it', async () => {
    const buttons = [btn(1, 'shortcut:s1', { innerText: '📄' }), btn(2, 'shortcut:s1'), btn(3, 'shortcut:s2')];
    const app = dock(buttons, { shortcuts: [sc('s1'), sc('s2')] });
    app.store.set({ selectedButtonId: 1 });
    await app.a.handleMenuAction('renameButton', 'Refs');
    expect(app.store.get().buttons[0]).toMatchObject({ label: 'Refs', innerText: '📄' });
    expect(app.file()).toMatchObject({
      shortcuts: [{ id: 's1', name: 'Refs' }, { id: 's2', name: 'Ss2' }],
      buttons: [{ label: 'Refs' }, { label: 'Refs' }, { label: 'B3' }],
    });
    expect(app.fake.emittedOf('config-updated')).toHaveLength(1);

    app.fake.fail('load_config', 'busy');
    await app.a.handleMenuAction('renameButton', 'Other');
    expect(app.log.lines).toContainEqual({ level: 'warn', text: '[Cajon] rename shortcut error:', error: 'busy' });
  });

  it.each([
    [{ folderId: 'f-art' }, 'f-art'],
    [{ folderId: 'gone' }, 'f-last'],
  ])('shortcutReturn puts the shortcut back (%o -> folder %s) and drops its buttons', async (own, folder) => {
    const buttons = [btn(1, 'shortcut:s1'), btn(2, 'key:b'), btn(3, 'shortcut:s1')];
    const app = dock(buttons, {
      shortcuts: [sc('s1', own)], cajonLastFolder: 'f-last',
      shortcutFolders: [{ id: 'f-art', name: 'Art' }, { id: 'f-last', name: 'Last' }],
    });
    await app.a.handleMenuAction('shortcutReturn', { id: 's1' });
    expect(app.file()).toMatchObject({ shortcuts: [{ id: 's1', promoted: false, folderId: folder }], buttons: [{ id: 2 }] });
    expect(app.store.get().buttons.map((b) => b.id)).toEqual([2]);
    expect(app.store.get().shortcuts[0]).toMatchObject({ promoted: false });
    expect(hidden()).toBe(1);
  });

  it('shortcutReturn falls back to the first folder, and does nothing for an empty or unknown id', async () => {
    const app = dock([btn(1, 'shortcut:s1')], {
      shortcuts: [sc('s1', { folderId: 'gone' })], cajonLastFolder: '', shortcutFolders: [{ id: 'f-one', name: 'One' }],
    });
    await app.a.handleMenuAction('shortcutReturn', '');
    expect(hidden()).toBe(0);
    await app.a.handleMenuAction('shortcutReturn', 'nope');
    expect(app.fake.callsOf('save_config')).toHaveLength(0);
    await app.a.handleMenuAction('shortcutReturn', 's1');
    expect(app.file().shortcuts).toEqual([expect.objectContaining({ folderId: 'f-one' })]);
  });

  it('shortcutTarget with a link classifies it and retargets the shortcut and its buttons', async () => {
    const app = dock([btn(1, 'shortcut:s1'), btn(2, 'shortcut:s2')], { shortcuts: [sc('s1'), sc('s2')] });
    await app.a.handleMenuAction('shortcutTarget', { id: 's1', mode: 'link', value: '  https://example.org/refs  ' });
    expect(app.file()).toMatchObject({
      shortcuts: [
        { id: 's1', targetPath: 'https://example.org/refs', name: 'example.org', subLabel: 'Link web', kind: 'link' },
        { id: 's2', name: 'Ss2' },
      ],
      buttons: [{ label: 'example.org', innerText: '🔗', emoji: '🔗' }, { label: 'B2' }],
    });
    await app.a.handleMenuAction('shortcutTarget', { id: 's1', mode: 'link', value: '   ' });
    expect(app.fake.callsOf('save_config')).toHaveLength(1);
  });

  it('shortcutTarget asks for a folder or file 200 ms later, titled in the store language', async () => {
    const app = dock([btn(1, 'shortcut:s1')], { shortcuts: [sc('s1')] });
    app.store.set({ language: 'es' });
    app.fake.reply('plugin:dialog|open', '/home/ana/Refs/');
    const done = app.a.handleMenuAction('shortcutTarget', { id: 's1', mode: 'folder' });
    expect(hidden()).toBe(1);
    await vi.advanceTimersByTimeAsync(199);
    expect(app.fake.callsOf('plugin:dialog|open')).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    await done;
    expect(app.fake.callsOf('plugin:dialog|open')).toEqual([{ title: 'Carpeta', multiple: false, directory: true }]);
    expect(app.file().shortcuts).toEqual([expect.objectContaining({ name: 'Refs', subLabel: 'ana', kind: 'folder' })]);

    app.fake.reply('plugin:dialog|open', null); // cancelled
    const again = app.a.handleMenuAction('shortcutTarget', { id: 's1', mode: 'anything' });
    await vi.advanceTimersByTimeAsync(200);
    await again;
    expect(app.fake.callsOf('plugin:dialog|open')[1]).toMatchObject({ title: 'Archivo', directory: false });
    expect(app.fake.callsOf('save_config')).toHaveLength(1);
  });

  it('openConfigurator closes the menu and opens the settings window 100 ms later', async () => {
    const app = dock([]);
    await app.a.handleMenuAction('openConfigurator');
    expect(hidden()).toBe(1);
    expect(app.fake.callsOf('plugin:webview|create_webview_window')).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(100);
    expect(app.fake.callsOf('plugin:webview|create_webview_window')[0]).toMatchObject({
      options: { label: 'configurator', url: 'index.html?window=configurator' },
    });
  });
});

describe('volume slider calibration', () => {
  it('calibrates once with init_volume, then reads with the stored level', async () => {
    const app = dock([]);
    app.fake.reply('init_volume', 5).reply('init_volume_readonly', (a: { lastVolume: number }) => a.lastVolume + 1);
    expect(await app.a.initVolumeForSlider()).toBe(5);
    expect(app.store.get()).toMatchObject({ sliderCalibrated: true, lastVolume: 5 });
    await vi.advanceTimersByTimeAsync(300);
    expect(app.file()).toMatchObject({ sliderCalibrated: true, lastVolume: 5 });
    expect(await app.a.initVolumeForSlider()).toBe(6);
    expect(app.fake.callsOf('init_volume_readonly')).toEqual([{ lastVolume: 5 }]);

    app.fake.fail('init_volume_readonly', 'gone');
    await expect(app.a.initVolumeForSlider()).rejects.toBe('gone');
  });
});
