import { describe, expect, it } from 'vitest';
import { SettingsFile } from '../shared/testing/fake';
import { testApp } from '../shared/testing/testApp';
import { beforeWindowGoes } from './closing';
import { windowKind, type WindowKind } from './kinds';

// The window at physical (100, 120), 300 x 200, at scale 2: logical (50, 60), 150 x 100.
function windowOf(label: string, query = '') {
  const app = testApp({ label, query, windows: { [label]: { x: 100, y: 120, width: 300, height: 200, scale: 2 } } });
  const file = new SettingsFile({
    version: 1, theme: 'dark', language: 'en', notepadVisible: true, paletteVisible: true, recolectorVisible: true,
    orletVisible: true, companionVisible: true, shortcuts: [{ id: 's1', targetPath: '/a', name: 'a' }],
  });
  file.join(app.fake);
  app.fake.reply('close_configurator', null);
  return { app, file, kind: windowKind(label, app.client.query()) as WindowKind };
}

const here = { x: 50, y: 60 };

describe('a window closed by the window manager does its own close first', () => {
  it.each([
    ['the notes window', 'notepad', { notepadVisible: false, notepadPosition: here }],
    ['the palette', 'palette', { paletteVisible: false, palettePosition: here }],
    ['the collector', 'recolector', { recolectorVisible: false, recolectorPosition: here }],
    ['the pinned palette', 'orlet', { orletVisible: false, orletPosition: here }],
    ['the companion, with its size', 'companion', { companionVisible: false, companionPosition: here, companionSize: { width: 150, height: 100 } }],
    ['the settings window, with its scale', 'configurator', { configuratorPosition: { ...here, scaleFactor: 2 } }],
  ])('%s: its flag cleared and its place kept', async (_name, label, written) => {
    const { app, file, kind } = windowOf(label);
    await beforeWindowGoes(kind, app, 'outside');
    expect(file.doc).toMatchObject(written);
    expect(app.fake.emittedOf('config-updated').length).toBeGreaterThan(0);
    // Other windows' keys stay as stored.
    expect(file.doc!.shortcuts).toEqual([{ id: 's1', targetPath: '/a', name: 'a' }]);
    if (kind === 'configurator') expect(app.fake.emittedOf('configurator-closed')).toHaveLength(1);
  });

  it('the dock: the program quits as its Exit does, its save still waiting written first', async () => {
    const { app, file, kind } = windowOf('main');
    app.fake.reply('exit_app', null);
    app.store.set({ opacity: 0.5 });
    app.store.actions.saveConfig();
    await beforeWindowGoes(kind, app, 'outside');
    expect(file.doc).toMatchObject({ opacity: 0.5 });
    expect(app.fake.callsOf('exit_app')).toHaveLength(1);
  });

  it.each([
    ['the drawer', 'cajon', ''],
    ['a pinned note', 'stikka-1-a', 'window=stikka&note=n1'],
  ])('%s stores nothing of its window', async (_name, label, query) => {
    const { app, file, kind } = windowOf(label, query);
    const before = structuredClone(file.doc);
    await beforeWindowGoes(kind, app, 'outside');
    expect(file.doc).toEqual(before);
    expect(app.fake.callsOf('save_config')).toEqual([]);
  });

  it.each(['close', 'quit'] as const)('closed on request (%s), it only writes its own save still waiting', async (reason) => {
    const { app, file, kind } = windowOf('palette');
    await beforeWindowGoes(kind, app, reason);
    expect(app.fake.callsOf('save_config')).toEqual([]);
    app.store.set({ opacity: 0.5 });
    app.store.actions.saveConfig();
    await beforeWindowGoes(kind, app, reason);
    expect(file.doc).toMatchObject({ opacity: 0.5, paletteVisible: true });
  });
});
