import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { monitor } from '../testing/fake';
import { testApp } from '../testing/testApp';

// The dock at physical (800, 100), 400 x 80, on one 1920 x 1080 monitor at `scale`.
function mainWindow(scale = 1, disk: Record<string, unknown> = {}) {
  const app = testApp({
    monitors: [monitor(0, 0, 1920 * scale, 1080 * scale, scale)],
    windows: { main: { x: 800 * scale, y: 100 * scale, width: 400 * scale, height: 80 * scale, scale } },
  });
  let file: Record<string, unknown> = { version: 1, theme: 'dark', language: 'en', ...disk };
  app.fake.reply('load_config', () => structuredClone(file));
  app.fake.reply('save_config', (a: { config: Record<string, unknown> }) => {
    file = a.config;
    return null;
  });
  return { ...app, file: () => file, a: app.store.actions };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('side windows from the dock', () => {
  it('openConfigurator shows an existing window and sends it the tab', async () => {
    const app = mainWindow();
    app.fake.addWindow('configurator', { visible: false });
    await app.a.openConfigurator('apoyar');
    expect(app.fake.windows.get('configurator')!.visible).toBe(true);
    expect(app.fake.emittedOf('configurator-goto')).toEqual([{ cat: 'apoyar' }]);
  });

  it('openConfigurator creates the window at its saved place, titled in the store language', async () => {
    const app = mainWindow(1, { configuratorPosition: { x: 100.4, y: 50.6, scaleFactor: 1.25 } });
    app.store.set({ language: 'es' });
    await app.a.openConfigurator('teclado');
    expect(app.fake.callsOf('plugin:webview|create_webview_window')[0].options).toMatchObject({
      url: 'index.html?window=configurator&cat=teclado', title: '⚙️ Configurador Mirvane', x: 100, y: 51,
    });
    await vi.advanceTimersByTimeAsync(0);
    expect(app.fake.windows.get('configurator')).toMatchObject({ x: 125, y: 64, width: 1000, height: 600 });
  });

  it('toggling the palette twice saves it open beside the dock, then closed at its last place', async () => {
    const app = mainWindow();
    await app.a.togglePalette();
    expect(app.file()).toMatchObject({ paletteVisible: true, palettePosition: { x: 800, y: 184 } });
    expect(app.fake.windows.get('palette')).toMatchObject({ x: 800, y: 184, visible: false });
    expect(app.fake.callsOf('plugin:webview|create_webview_window')[0].options).toMatchObject({ title: 'Palette' });
    app.fake.windows.get('palette')!.x = 333;
    await app.a.togglePalette();
    expect(app.file()).toMatchObject({ paletteVisible: false, palettePosition: { x: 333, y: 184 } });
    expect(app.fake.windows.has('palette')).toBe(false);
    expect(app.fake.emittedOf('config-updated')).toHaveLength(2);
  });

  it('the drawer toggles; the shutdown teaser reuses an open drawer through "cajon-mode"', async () => {
    const app = mainWindow();
    await app.a.toggleCajon();
    expect(app.fake.callsOf('plugin:webview|create_webview_window')[0].options).toMatchObject({
      url: 'index.html?window=cajon', width: 500, height: 228, x: 800, y: 184,
    });
    app.fake.windows.get('cajon')!.visible = false;
    await app.a.showCajonPreview();
    expect(app.fake.emittedOf('cajon-mode')).toEqual([{ mode: 'apagado' }]);
    expect(app.fake.windows.get('cajon')!.visible).toBe(true);
    await app.a.toggleCajon();
    expect(app.fake.windows.has('cajon')).toBe(false);

    await app.a.showCajonPreview();
    expect(app.fake.callsOf('plugin:webview|create_webview_window')[1].options).toMatchObject({
      url: 'index.html?window=cajon&cajonmode=apagado', width: 300, height: 197, shadow: false,
    });
  });

  it('opening the notes window places it beside the dock and announces it', async () => {
    const app = mainWindow(1, { notepadPosition: { x: 5, y: 5 } });
    app.store.set({ language: 'ja' });
    await app.a.toggleNotepad();
    expect(app.file()).toMatchObject({ notepadVisible: true, notepadPosition: { x: 800, y: 184 } });
    expect(app.fake.callsOf('plugin:webview|create_webview_window')[0].options).toMatchObject({ title: 'メモ' });
    app.fake.windows.get('notepad')!.y = 500;
    await app.a.toggleNotepad();
    expect(app.file()).toMatchObject({ notepadVisible: false, notepadPosition: { x: 800, y: 500 } });
    expect(app.fake.windows.has('notepad')).toBe(false);
  });

  // A window can go without its flag being cleared (the window manager closed it before its page
  // answered): the dock's button follows the window, as the drawer's does.
  it.each([
    ['notes: flag says open, no window', 'notepad', 'toggleNotepad', true, false, 'opens'],
    ['notes: flag says closed, a window', 'notepad', 'toggleNotepad', false, true, 'closes'],
    ['palette: flag says open, no window', 'palette', 'togglePalette', true, false, 'opens'],
    ['palette: flag says closed, a window', 'palette', 'togglePalette', false, true, 'closes'],
  ] as const)('%s: one click %s it', async (_name, label, action, flag, open, outcome) => {
    const flagKey = `${label}Visible` as const;
    const app = mainWindow(1, { [flagKey]: flag });
    app.store.set({ [flagKey]: flag });
    if (open) app.fake.addWindow(label, { x: 640, y: 300 });
    await app.a[action]();
    expect(app.fake.windows.has(label)).toBe(outcome === 'opens');
    expect(app.file()[flagKey]).toBe(outcome === 'opens');
    expect(app.store.get()[flagKey]).toBe(outcome === 'opens');
  });
});

describe('a window whose page did not answer the window manager\'s close', () => {
  it.each([
    ['its flag cleared, its place kept', 'palette', false, { paletteVisible: false, palettePosition: { x: 9, y: 9 } }, 1],
    ['left alone when a window of its label is open again', 'palette', true, { paletteVisible: true }, 0],
    ['the companion\'s too', 'companion', false, { companionVisible: false, companionPosition: { x: 9, y: 9 } }, 1],
    ['nothing for a window without a flag', 'cajon', false, { cajonVisible: true }, 0],
  ] as const)('%s', async (_name, label, reopened, expected, writes) => {
    const app = mainWindow(1, { [`${label}Visible`]: true, [`${label}Position`]: { x: 9, y: 9 } });
    if (reopened) app.fake.addWindow(label);
    await app.a.forgetUnansweredWindow(label);
    expect(app.file()).toMatchObject(expected);
    expect(app.fake.callsOf('save_config')).toHaveLength(writes);
  });
});
