import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ButtonConfig } from '../shared/client/records';
import type { PendingButton } from '../shared/store/state';
import { testApp } from '../shared/testing/testApp';
import { MIX_COLORS, NOTHING_RECORDED } from './keyboard/recorder';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

// An app whose settings file lives in memory: load answers a copy, save replaces it.
function withDisk(disk: Record<string, unknown> = { version: 1, theme: 'dark', language: 'en' }, options = {}) {
  const app = testApp({ label: 'configurator', windows: { configurator: { x: 150, y: 75, scale: 1.5 } }, ...options });
  let doc = disk;
  app.fake.reply('load_config', () => structuredClone(doc));
  app.fake.reply('save_config', (a: { config: Record<string, unknown> }) => {
    doc = a.config;
    return null;
  });
  app.fake.reply('close_configurator', null);
  return { ...app, disk: () => doc };
}

const media = (action: string): PendingButton => ({ type: 'media', action, label: action, emoji: '🎵' });
const button = (id: number, over: Partial<ButtonConfig> = {}): ButtonConfig => ({
  id, type: 'keyboard', action: 'key:a', label: 'A', emoji: '⌨️', offset: { x: 55 * (id - 1), y: 0 }, ...over,
});

describe('the key recorder', () => {
  it.each([
    ['x', 'en', { label: 'X', innerText: 'x', action: 'key:x' }],
    ['space', 'es', { label: 'Espacio', innerText: 'Espacio', action: 'key:space' }],
    ['escape', 'ja', { label: 'Esc', innerText: 'Esc', action: 'key:escape' }],
    ['f12', 'en', { label: 'F12', innerText: 'F12', action: 'key:f12' }],
    ['pageup', 'es', { label: 'RePág', innerText: 'RePág', action: 'key:pageup' }],
    ['@', 'en', { label: '@', innerText: '@', action: 'key:@' }],
  ])('processRecordedKeys turns %j (%s) into one keyboard button', (recorded, language, expected) => {
    const app = testApp({ label: 'configurator' });
    app.store.set({ isRecording: true, recordedKeys: recorded, language, selectedButtons: [media('play')] });
    app.store.actions.processRecordedKeys();
    expect(app.store.get()).toMatchObject({ isRecording: false, recordedKeys: NOTHING_RECORDED });
    expect(app.store.get().selectedButtons).toEqual([{ emoji: '⌨️', type: 'keyboard', ...expected }]);
  });

  it('numbers a key combination after the mix buttons and gives it the first free colour', () => {
    const app = testApp({ label: 'configurator' });
    const mixes = [
      button(1, { action: 'mix:ctrl + a', color: '#3b82f6' }),
      button(2, { action: 'mix:ctrl + b', color: '#22c55e' }),
      button(3, { type: 'system', action: 'mix:looks like one', color: '#ef4444' }),
    ];
    app.store.set({ buttons: mixes, isRecording: true, recordedKeys: 'ctrl + c' });
    app.store.actions.processRecordedKeys();
    expect(app.store.get().selectedButtons).toEqual([
      { emoji: '⌨️', type: 'keyboard', action: 'mix:ctrl + c', label: 'Mix 3', color: '#ef4444' },
    ]);

    const full = testApp({ label: 'configurator' });
    full.store.set({
      buttons: MIX_COLORS.map((color, i) => button(i + 1, { action: `mix:ctrl + ${i}`, color })),
      isRecording: true,
      recordedKeys: 'shift + s',
    });
    full.store.actions.processRecordedKeys();
    expect(full.store.get().selectedButtons[0]).toMatchObject({ label: 'Mix 11', color: '#3b82f6' });
  });

  it('does nothing before the first key or outside a recording', () => {
    const app = testApp({ label: 'configurator' });
    app.store.set({ isRecording: true, recordedKeys: NOTHING_RECORDED, selectedButtons: [media('play')] });
    app.store.actions.processRecordedKeys();
    expect(app.store.get()).toMatchObject({ isRecording: true, selectedButtons: [media('play')] });
    app.store.set({ isRecording: false, recordedKeys: 'x' });
    app.store.actions.processRecordedKeys();
    expect(app.store.get()).toMatchObject({ recordedKeys: 'x', selectedButtons: [media('play')] });
  });
});

describe('the selection', () => {
  it('toggling the same entry twice leaves it as it was; a slider differs from a plain button', () => {
    const app = testApp({ label: 'configurator' });
    const a = app.store.actions;
    a.toggleSelectedButton(media('next'));
    a.toggleSelectedButton(media('volumeup'));
    a.toggleSelectedButton({ ...media('volumeup'), isSlider: true });
    expect(app.store.get().selectedButtons.map((b) => [b.action, Boolean(b.isSlider)])).toEqual([
      ['next', false], ['volumeup', false], ['volumeup', true],
    ]);
    a.toggleSelectedButton({ ...media('volumeup'), label: 'another label' });
    expect(app.store.get().selectedButtons.map((b) => b.action)).toEqual(['next', 'volumeup']);
  });
});

describe('Add and Close', () => {
  it('on a first run adds three buttons from (0, 0), writes at once, then saves its place and closes', async () => {
    const app = withDisk();
    const a = app.store.actions;
    ['prev', 'play', 'next'].forEach((action) => a.toggleSelectedButton(media(action)));
    await a.addSelectedButtons();
    const saved = app.disk();
    expect((saved.buttons as ButtonConfig[]).map((b) => [b.id, b.offset?.x, b.action])).toEqual([
      [1, 0, 'prev'], [2, 55, 'play'], [3, 110, 'next'],
    ]);
    expect(saved).toMatchObject({ configured: true, isFirstRun: false, configuratorPosition: { x: 100, y: 50, scaleFactor: 1.5 } });
    expect(app.fake.emitted.map((e) => e.event)).toEqual(['config-updated', 'config-updated', 'configurator-closed']);
    expect(app.fake.callsOf('close_configurator')).toHaveLength(1);
  });

  it('with nothing selected writes nothing; a failed write keeps the window open with what the file holds', async () => {
    const app = withDisk({ version: 1, theme: 'dark', language: 'en', configured: true, buttons: [button(1)] });
    await app.store.actions.addSelectedButtons();
    expect(app.fake.calls).toEqual([]);

    app.fake.fail('save_config', 'disk full');
    app.store.actions.toggleSelectedButton(media('mute'));
    await app.store.actions.addSelectedButtons();
    expect(app.fake.callsOf('close_configurator')).toHaveLength(0);
    expect(app.store.get().buttons.map((b) => b.id)).toEqual([1]);
    expect(app.store.get().selectedButtons).toHaveLength(1);
    expect(app.log.lines).toContainEqual({ level: 'warn', text: 'Error adding buttons:', error: 'disk full' });
  });

  it('Add with a recording under way adds only the recorded chord', async () => {
    const app = withDisk();
    app.store.set({ configured: true, buttons: [button(1)], isRecording: true, recordedKeys: 'ctrl + shift + z' });
    app.store.actions.toggleSelectedButton(media('play'));
    await app.store.actions.addSelectedButtons();
    expect((app.disk().buttons as ButtonConfig[]).map((b) => b.action)).toEqual(['key:a', 'mix:ctrl + shift + z']);
  });

  it('Close still closes when its position cannot be read', async () => {
    const app = withDisk({ version: 1 }, { windows: {} });
    await app.store.actions.closeConfigurator();
    expect(app.log.lines.map((l) => l.text)).toEqual(['Error saving on configurator close:']);
    expect(app.fake.emittedOf('configurator-closed')).toHaveLength(1);
    expect(app.fake.callsOf('close_configurator')).toHaveLength(1);
  });

  it('takes what another window stored but keeps its own change still to be written, and writes nothing', async () => {
    const app = withDisk({ version: 1, theme: 'light', opacity: 0.5, paletteHuntKey: '' });
    app.store.actions.setPaletteHuntKey('ctrl+p');
    await app.store.actions.takeStoredSettings();
    expect(app.store.get()).toMatchObject({ theme: 'light', opacity: 0.5, paletteHuntKey: 'ctrl+p' });
    expect(app.rootClasses.has('light')).toBe(true);
    expect(app.fake.callsOf('save_config')).toHaveLength(0);
  });
});

describe('the settings file', () => {
  const PALETTE_KEYS = ['paletteVisible', 'palettePosition', 'recolectorVisible', 'recolectorPosition', 'orletVisible', 'orletPosition', 'paletteHuntKey'];

  it('export sends 29 keys from the store, the drawer from a fresh copy, then reports it', async () => {
    const app = withDisk({ version: 1, shortcuts: [{ id: 's1' }], shortcutFolders: [], cajonView: 'icons', cajonFabCorner: '' });
    app.fake.reply('plugin:dialog|save', '/tmp/out.mirvane').reply('export_config', null);
    app.store.set({ paletteVisible: true, paletteHuntKey: 'x', opacity: 0.5, cajonFabCorner: 'bl' });
    await app.store.actions.exportSettings();
    expect(app.fake.callsOf('plugin:dialog|save')).toEqual([
      { filters: [{ name: 'Mirvane Config', extensions: ['mirvane'] }], defaultPath: 'mirvane-config.mirvane' },
    ]);
    const [{ config, filePath }] = app.fake.callsOf('export_config') as { config: Record<string, unknown>; filePath: string }[];
    expect(filePath).toBe('/tmp/out.mirvane');
    expect(Object.keys(config)).toHaveLength(29);
    for (const key of PALETTE_KEYS) expect(config).not.toHaveProperty(key);
    expect(config).toMatchObject({ opacity: 0.5, shortcuts: [{ id: 's1' }], shortcutFolders: [], cajonView: 'icons', cajonFabCorner: 'bl' });
    expect(app.fake.callsOf('plugin:dialog|message')).toEqual([{ message: '✅ Settings exported', kind: 'info' }]);
  });

  it('export without a readable copy writes the store; a refused write is reported; cancelling says nothing', async () => {
    const app = withDisk();
    app.fake.fail('load_config', 'unreadable').reply('plugin:dialog|save', '/tmp/out.mirvane').reply('export_config', null);
    await app.store.actions.exportSettings();
    expect((app.fake.callsOf('export_config')[0].config as Record<string, unknown>).cajonView).toBe('rows');

    app.fake.fail('export_config', 'Error escribiendo archivo: denied');
    await app.store.actions.exportSettings();
    expect(app.log.lines).toContainEqual({ level: 'error', text: 'Error al exportar:', error: 'Error escribiendo archivo: denied' });
    expect(app.fake.callsOf('plugin:dialog|message').map((m) => m.kind)).toEqual(['info', 'error']);

    app.fake.reply('plugin:dialog|save', null);
    await app.store.actions.exportSettings();
    expect(app.fake.callsOf('export_config')).toHaveLength(2);
    expect(app.fake.callsOf('plugin:dialog|message')).toHaveLength(2);
  });

  it('import takes the file but keeps what other windows own on disk, and empties the hunt key', async () => {
    const app = withDisk({ version: 1, theme: 'dark', language: 'es', paletteHuntKey: 'x', companionCharacters: ['a.gif'] });
    app.store.set({ paletteHuntKey: 'x' });
    app.fake.reply('plugin:dialog|open', '/tmp/in.mirvane').reply('import_config', {
      version: 1, theme: 'light', language: 'ja', opacity: 0.6, size: 1.3, position: { x: 40, y: 30 },
      buttons: [button(1)], paletteHuntKey: '', companionCharacters: ['__default__'],
    });
    await app.store.actions.importSettings();
    expect(app.fake.callsOf('plugin:dialog|open')).toEqual([{ filters: [{ name: 'Mirvane Config', extensions: ['mirvane'] }], multiple: false }]);
    expect(app.disk()).toMatchObject({
      theme: 'dark', language: 'es', companionCharacters: ['a.gif'],
      opacity: 0.6, size: 1.3, position: { x: 40, y: 30 }, paletteHuntKey: '', buttons: [button(1)],
    });
    expect(app.fake.emittedOf('config-updated')).toHaveLength(1);
    expect(app.store.get().language).toBe('es');
    expect(app.fake.callsOf('plugin:dialog|message')).toEqual([{ message: '✅ Configuración importada', kind: 'info' }]);
  });

  it('import of a file that does not parse changes nothing and reports it', async () => {
    const app = withDisk();
    app.fake.reply('plugin:dialog|open', '/tmp/in.mirvane').fail('import_config', 'Error parseando configuración: bad');
    await app.store.actions.importSettings();
    expect(app.fake.callsOf('save_config')).toHaveLength(0);
    expect(app.store.get().opacity).toBe(0.85);
    expect(app.fake.callsOf('plugin:dialog|message')[0].kind).toBe('error');

    app.fake.reply('plugin:dialog|open', ['/a.mirvane', '/b.mirvane']);
    await app.store.actions.importSettings();
    expect(app.fake.callsOf('import_config')).toHaveLength(1);
  });
});

describe('the update download', () => {
  it('falls back to a new window only for a web address from the update document', async () => {
    const opened: string[] = [];
    vi.stubGlobal('open', (url: string) => void opened.push(url));
    try {
      const app = testApp({ label: 'configurator' });
      app.fake.fail('open_update_url', 'no opener');
      await app.store.actions.openUpdateDownload('https://example.org/mirvane-1.4.0.deb');
      await app.store.actions.openUpdateDownload('javascript:window.__MIRVANE__.invoke("exit_app")');
      expect(opened).toEqual(['https://example.org/mirvane-1.4.0.deb']);
      expect(app.log.lines.map((l) => l.text)).toEqual(['Error opening download URL:']);
    } finally {
      vi.unstubAllGlobals();
    }
  });
});
