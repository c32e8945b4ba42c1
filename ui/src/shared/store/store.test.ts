import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { SettingsFile } from '../testing/fake';
import { testApp, TEST_UPDATE_URL } from '../testing/testApp';
import { settingsActions } from '../actions/settings';
import { isVersionNewer } from '../actions/version';
import type { WindowPosition } from '../client/records';
import { SETTINGS_CHANGED } from '../client/commands';
import { createStore, type StoreCore } from './store';
import { WRITE_ATTEMPTS } from './writes';
import { appWith } from './useStore';
import { textFor } from '../texts/lookup';

const onDisk = (over: Record<string, unknown> = {}) => ({ version: 1, theme: 'dark', language: 'es', paletteVisible: false, ...over });

function withDisk(over: Record<string, unknown> = {}) {
  const app = testApp();
  let disk: Record<string, unknown> = onDisk(over);
  app.fake.reply('load_config', () => structuredClone(disk));
  app.fake.reply('save_config', (a: { config: Record<string, unknown> }) => {
    disk = a.config;
    return null;
  });
  return { ...app, disk: () => disk };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('the debounced save', () => {
  it('turns ten changes within 300 ms into one load and one save of the state when it fires', async () => {
    const app = withDisk();
    const a = app.store.actions;
    for (let i = 0; i < 10; i++) {
      if (i > 0) await vi.advanceTimersByTimeAsync(25);
      a.setOpacity(0.5 + i / 100);
    }
    app.store.set({ showNames: false }); // after the last request, before the timer fires
    await vi.advanceTimersByTimeAsync(299);
    expect(app.fake.callsOf('save_config')).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(app.fake.callsOf('load_config')).toHaveLength(1);
    expect(app.fake.callsOf('save_config')).toHaveLength(1);
    expect(app.disk()).toMatchObject({ opacity: 0.59, showNames: false, language: 'es', paletteVisible: false });
    expect(app.fake.emitted).toEqual([]);
  });

  it('writes nothing when its read fails, and drops the change; a failed save is logged too; a first run saves', async () => {
    const app = testApp();
    const file = new SettingsFile(onDisk({ opacity: 0.7 }));
    file.join(app.fake);
    file.failNext(app.fake, 'load_config', 'disk gone');
    app.store.set({ language: 'ja', paletteVisible: true });
    app.store.actions.saveConfig();
    await vi.advanceTimersByTimeAsync(300);
    expect(app.fake.callsOf('save_config')).toEqual([]);
    expect(app.log.lines).toEqual([{ level: 'warn', text: '⚠️ No se pudo guardar configuración:', error: 'disk gone' }]);

    file.failNext(app.fake, 'save_config', 'read-only');
    app.store.actions.setSize(1.3);
    await vi.advanceTimersByTimeAsync(300);
    expect(app.log.lines[1]).toEqual({ level: 'warn', text: '⚠️ No se pudo guardar configuración:', error: 'read-only' });

    // Neither change is left for the next write to carry.
    app.store.actions.setShowNames(false);
    await vi.advanceTimersByTimeAsync(300);
    expect(file.doc).toEqual(onDisk({ opacity: 0.7, showNames: false }));

    const first = testApp();
    first.fake.reply('load_config', { version: 0, theme: '', buttons: [] }).reply('save_config', () => null);
    first.store.actions.setOpacity(0.5);
    await vi.advanceTimersByTimeAsync(300);
    expect(first.fake.callsOf('save_config')[0].config).toMatchObject({ version: 1, opacity: 0.5, theme: 'dark', shortcutFolders: [{ id: 'f-general' }] });
  });

  it('flushSave writes a waiting save at once and waits for a running one', async () => {
    const app = withDisk();
    app.store.actions.setSize(1.3);
    await app.store.flushSave();
    expect(app.disk().size).toBe(1.3);
    await vi.advanceTimersByTimeAsync(1000);
    expect(app.fake.callsOf('save_config')).toHaveLength(1);
  });
});

describe('the read-modify-write', () => {
  it('patch replaces only its keys of the disk copy, then announces the change', async () => {
    const app = withDisk({ opacity: 0.7, custom: 'kept' });
    app.store.set({ opacity: 0.4 });
    await app.store.actions.setLanguage('ja');
    expect(app.disk()).toEqual(onDisk({ opacity: 0.7, custom: 'kept', language: 'ja' }));
    expect(app.fake.emittedOf('config-updated')).toEqual([null]);
  });

  it('merge writes the disk copy with this window\'s changes and the overrides', async () => {
    const app = withDisk({ opacity: 0.7, size: 1.3, paletteVisible: true });
    app.store.set({ opacity: 0.4 });
    await app.store.actions.toggleNotepad();
    expect(app.disk()).toEqual(onDisk({ opacity: 0.4, size: 1.3, paletteVisible: true, notepadVisible: true, notepadPosition: { x: 0, y: 0 } }));
  });

  it('a failed load stops the write before anything is saved, with the action warning', async () => {
    const app = testApp();
    app.fake.fail('load_config', 'busy');
    await app.store.actions.setCompanionFlipped(true);
    expect(app.fake.callsOf('save_config')).toEqual([]);
    expect(app.fake.emitted).toEqual([]);
    expect(app.log.lines).toEqual([{ level: 'warn', text: 'Error saving companionFlipped:', error: 'busy' }]);
    expect(app.store.get().companionFlipped).toBe(false);
  });

  it('with no settings file yet, a patch starts from what the store saves', async () => {
    const app = testApp();
    app.fake.reply('load_config', { version: 0, theme: '', language: '', shortcutFolders: [], companionCharacters: [] });
    app.fake.reply('save_config', () => null);
    await app.store.actions.setTheme('light');
    expect(app.fake.callsOf('save_config')[0].config).toMatchObject({
      version: 1, theme: 'light', language: 'en', companionCharacters: ['__default__'],
      shortcutFolders: [{ id: 'f-general', name: 'General', color: '' }],
    });
  });
});

describe('a write that fails', () => {
  const buttons = [
    { id: 1, type: 'keyboard', action: 'key:a', label: 'A', emoji: '⌨️' },
    { id: 2, type: 'keyboard', action: 'key:b', label: 'B', emoji: '⌨️' },
  ];
  // Each change as the dock's menu makes it, with the field it shows and that field's value in
  // the file, which another window changed meanwhile (the window shows the file, not its own
  // value from before).
  const CHANGES: [string, (a: ReturnType<typeof testApp>['store']['actions']) => unknown, (s: Record<string, unknown>) => unknown, Record<string, unknown>, unknown][] = [
    ['the names hidden', (a) => a.handleMenuAction('setShowNames', false), (s) => s.showNames, { showNames: true }, true],
    ['a button renamed', (a) => {
      a.hydrate({ ...onDisk(), buttons });
      return a.handleMenuAction('renameButton', 'Brush');
    }, (s) => (s.buttons as { label: string }[]).map((b) => b.label), { buttons: [...buttons, { ...buttons[0], id: 3, label: 'C' }] }, ['A', 'B', 'C']],
    ['the language, written at once', (a) => a.setLanguage('ja'), (s) => s.language, { language: 'en' }, 'en'],
    ['the dock moved', (a) => {
      a.setPosition({ x: 40, y: 60 });
      a.savePosition();
    }, (s) => s.position, { position: { x: 5, y: 6 } }, { x: 5, y: 6 }],
  ];

  it.each(CHANGES)('%s: the window shows what the file holds, and a later write carries nothing of it', async (_name, act, shown, other, expected) => {
    const app = testApp();
    const file = new SettingsFile(onDisk({ buttons, showNames: true, position: { x: 1, y: 2 } }));
    file.join(app.fake);
    app.store.actions.hydrate(structuredClone(file.doc));
    app.store.set({ selectedButtonId: 2 });
    Object.assign(file.doc!, other);
    file.failNext(app.fake, 'save_config', 'Read-only file system (os error 30)');
    await act(app.store.actions);
    await vi.advanceTimersByTimeAsync(300);
    expect(shown(app.store.get() as unknown as Record<string, unknown>)).toEqual(expected);
    expect(app.log.lines.map((l) => l.error)).toEqual(['Read-only file system (os error 30)']);

    app.store.actions.setOpacity(0.5);
    await vi.advanceTimersByTimeAsync(300);
    expect(shown(file.doc!)).toEqual(expected);
    expect(file.doc!.opacity).toBe(0.5);
  });

  it('keeps a change made while it was under way, shown over the file\'s value', async () => {
    const app = testApp();
    const file = new SettingsFile(onDisk({ buttons }));
    file.join(app.fake);
    app.store.actions.hydrate(structuredClone(file.doc));
    file.hold();
    app.store.actions.updateButton(1, { label: 'Pen' });
    app.store.actions.saveConfig();
    await vi.advanceTimersByTimeAsync(300);
    file.answer(app.fake, 'load_config');
    await vi.advanceTimersByTimeAsync(0);
    app.store.actions.updateButton(2, { label: 'Brush' });
    file.failNext(app.fake, 'save_config', 'disk full');
    file.answer(app.fake, 'save_config');
    await vi.advanceTimersByTimeAsync(0);
    expect(app.store.get().buttons.map((b) => b.label)).toEqual(['A', 'Brush']);
    await vi.advanceTimersByTimeAsync(300);
    while (file.held.length) {
      file.answer(file.held[0]!.fake, file.held[0]!.cmd);
      await vi.advanceTimersByTimeAsync(0);
    }
    expect((file.doc!.buttons as { label: string }[]).map((b) => b.label)).toEqual(['A', 'Brush']);
  });

  it('is tried again on the file as it is now for as long as other windows keep writing it', async () => {
    const app = withDisk({ showNames: true, opacity: 0.5 });
    // Each of 30 other windows writes its change between this write's read and its save.
    let others = 30;
    const save = app.fake.callsOf.bind(app.fake);
    const disk: Record<string, unknown> = onDisk({ showNames: true, opacity: 0.5 });
    app.fake.reply('load_config', () => structuredClone(disk));
    app.fake.reply('save_config', (a: { config: Record<string, unknown> }) => {
      if (others-- > 0) {
        disk.opacity = 0.5 + (30 - others) / 100;
        throw SETTINGS_CHANGED;
      }
      Object.assign(disk, a.config);
      return null;
    });
    app.store.actions.setShowNames(false);
    await vi.advanceTimersByTimeAsync(300);
    expect(save('save_config')).toHaveLength(31);
    expect([disk.showNames, disk.opacity]).toEqual([false, 0.8]);
    expect(app.store.get().showNames).toBe(false);
    expect(app.log.lines).toEqual([]);
  });

  it.each(['es', 'en', 'ja'])('refused again and again with the file as it was, it ends, the change taken back and told in %s', async (language) => {
    const app = withDisk({ showNames: true, language });
    app.store.actions.hydrate(onDisk({ showNames: true, language }));
    let refusals = 0;
    app.fake.reply('save_config', () => {
      refusals += 1;
      throw SETTINGS_CHANGED;
    });
    app.store.actions.setShowNames(false);
    await vi.advanceTimersByTimeAsync(300);
    expect(refusals).toBe(WRITE_ATTEMPTS);
    expect(app.fake.callsOf('load_config')).toHaveLength(WRITE_ATTEMPTS + 1);
    expect(app.fake.callsOf('save_config').map((a) => a.base)).toEqual(Array(WRITE_ATTEMPTS).fill(onDisk({ showNames: true, language })));
    expect(app.store.get().showNames).toBe(true);
    expect(app.log.lines).toEqual([{ level: 'warn', text: '⚠️ No se pudo guardar configuración:', error: SETTINGS_CHANGED }]);
    // The language's own sentence, with no English refusal nor a bare name standing for a path.
    const told = app.fake.callsOf('plugin:dialog|message');
    expect(told).toEqual([{ message: textFor(language, 'files.settingsDropped'), kind: 'error' }]);
    expect(told[0].message).not.toContain(SETTINGS_CHANGED);
    expect(told[0].message).not.toContain('saved to config.json');
    if (language === 'es') expect(told[0].message).toMatch(/^No se pudo guardar tu cambio de la configuración: /);
  });
});

describe('one window\'s writes', () => {
  it('run one after another, so an edit carried by one of them is written once', async () => {
    const app = testApp();
    const file = new SettingsFile(onDisk({ buttons: [{ id: 1, type: 'media', action: 'play', label: 'Play', emoji: '▶️' }] }));
    file.join(app.fake);
    app.store.actions.hydrate(structuredClone(file.doc));
    let release = () => {};
    const held = new Promise<void>((r) => (release = r));
    const read = app.fake.callsOf.bind(app.fake);
    // The first read answers the file as it was when asked, but only later.
    app.fake.reply('load_config', async () => {
      const doc = structuredClone(file.doc);
      if (read('load_config').length === 1) await held;
      return doc;
    });
    app.store.actions.addButton({ type: 'media', action: 'next', label: 'Next', emoji: '⏭️' });
    await vi.advanceTimersByTimeAsync(300); // the debounced save reads, and waits
    const merged = app.store.actions.toggleNotepad();
    await vi.advanceTimersByTimeAsync(0); // the merge has all it needs, but for its turn
    release();
    await merged;
    await app.store.flushSave();
    expect((file.doc!.buttons as { action: string }[]).map((b) => b.action)).toEqual(['play', 'next']);
    expect(file.doc!.notepadVisible).toBe(true);
  });
});

describe('setters', () => {
  it('savePosition writes the dock\'s place into a fresh copy at once, without an event', async () => {
    const app = withDisk({ language: 'ja', opacity: 0.5 });
    app.store.actions.setPosition({ x: 10, y: 20, scaleFactor: 1.5 });
    app.store.actions.savePosition();
    await vi.advanceTimersByTimeAsync(0);
    expect(app.disk()).toEqual(onDisk({ language: 'ja', opacity: 0.5, position: { x: 10, y: 20, scaleFactor: 1.5 } }));
    expect(app.fake.emitted).toEqual([]);

    app.fake.fail('save_config', 'read-only');
    app.store.actions.savePosition();
    await vi.advanceTimersByTimeAsync(0);
    expect(app.log.lines).toEqual([{ level: 'warn', text: '⚠️ No se pudo guardar posición:', error: 'read-only' }]);
  });

  it('setTheme sets the root class before any reply, and removes it for dark', () => {
    const app = testApp();
    app.fake.reply('load_config', () => new Promise(() => {}));
    void app.store.actions.setTheme('light');
    expect(app.rootClasses.has('light')).toBe(true);
    void app.store.actions.setTheme('dark');
    expect(app.rootClasses.has('light')).toBe(false);
  });

  it.each([[0.1, 0.4], [1.5, 1], [0.7, 0.7]])('setOpacity %s stores %s', (v, stored) => {
    const app = testApp();
    app.store.actions.setOpacity(v);
    expect(app.store.get().opacity).toBe(stored);
  });

  it('setAutoStart asks the facility first; a refusal takes the flag back and saves nothing', async () => {
    const app = withDisk();
    await app.store.actions.setAutoStart(true);
    await vi.advanceTimersByTimeAsync(300);
    expect(app.fake.callsOf('plugin:autostart|enable')).toHaveLength(1);
    expect(app.disk().autoStart).toBe(true);

    app.fake.fail('plugin:autostart|disable', 'no autostart folder');
    await app.store.actions.setAutoStart(false);
    expect(app.store.get().autoStart).toBe(true);
    app.store.actions.setSize(1.3);
    await vi.advanceTimersByTimeAsync(300);
    expect(app.disk()).toMatchObject({ autoStart: true, size: 1.3 });
    expect(app.log.lines).toContainEqual({ level: 'warn', text: 'Error toggling autostart:', error: 'no autostart folder' });
  });

  // A debounced save that fires while the facility is asked carries the flag; the refusal
  // comes after that save has written it, or while it is writing, or after it failed.
  it.each([
    ['has written it', 'before', false, false],
    ['is writing it', 'during', false, false],
    ['failed to write it', 'before', true, undefined],
  ] as const)('setAutoStart refused after a save that %s leaves the file without the flag', async (_, refusal, saveFails, stored) => {
    const app = testApp();
    const file = new SettingsFile(onDisk());
    file.join(app.fake);
    let refuse = () => {};
    app.fake.reply('plugin:autostart|enable', () => new Promise((_ok, no) => (refuse = () => no('no autostart folder'))));
    // The first save is answered only when `saved` is called.
    let saved = () => {};
    if (refusal === 'during') {
      let first = true;
      app.fake.reply('save_config', (a: { config: Record<string, unknown> }) => {
        const write = () => void (file.doc = structuredClone(a.config));
        if (!first) return write(), null;
        first = false;
        return new Promise<null>((ok) => (saved = () => (write(), ok(null))));
      });
    }
    if (saveFails) file.failNext(app.fake, 'save_config', 'read-only');
    app.store.actions.setSize(1.3);
    const toggled = app.store.actions.setAutoStart(true);
    await vi.advanceTimersByTimeAsync(300);
    if (refusal === 'before') expect(file.doc!.autoStart).toBe(saveFails ? undefined : true);
    refuse();
    await toggled;
    saved();
    await vi.advanceTimersByTimeAsync(300);
    await app.store.flushSave();
    expect(app.store.get().autoStart).toBe(false);
    expect(file.doc!.autoStart).toBe(stored);
    expect(file.doc!.size).toBe(saveFails ? undefined : 1.3);
  });

  it('hydrate sets the root class from the document and ignores nothing', () => {
    const app = testApp();
    app.store.actions.hydrate({ version: 2, theme: 'light' });
    expect(app.rootClasses.has('light')).toBe(true);
    app.store.actions.hydrate(null);
    expect(app.store.get().version).toBe(2);
  });
});

describe('update check and quitting', () => {
  it('a newer version raises the notice; an older one or a failure changes nothing', async () => {
    const app = testApp();
    app.fake.reply('check_for_update', { version: '1.3.1', downloadUrl: 'https://d', releaseNotes: 'n' });
    await app.store.actions.checkForUpdate();
    expect(app.fake.callsOf('check_for_update')).toEqual([{ url: TEST_UPDATE_URL }]);
    expect(app.store.get()).toMatchObject({ updateAvailable: true, updateVersion: '1.3.1', updateDownloadUrl: 'https://d' });

    const other = testApp();
    other.fake.reply('check_for_update', { version: '1.3.0', downloadUrl: '', releaseNotes: '' });
    await other.store.actions.checkForUpdate();
    other.fake.fail('check_for_update', 'Network error: down');
    await other.store.actions.checkForUpdate();
    expect(other.store.get().updateAvailable).toBe(false);
    expect(other.log.lines).toEqual([{ level: 'warn', text: 'Update check failed:', error: 'Network error: down' }]);

    other.store.set({ checkUpdates: false });
    await other.store.actions.checkForUpdate();
    expect(other.fake.callsOf('check_for_update')).toHaveLength(2);
  });

  it.each([
    ['1.3.1', '1.3.0', true], ['1.10.0', '1.9.9', true], ['1.3', '1.3.0', false],
    ['1.3.0.1', '1.3.0', false], ['2', '1.9.9', true], ['1.2.9', '1.3.0', false], ['x.4', '0.3', true],
    ['1.4-beta', '1.3.0', false], ['1.3.1-rc1', '1.3.0', false], ['2-beta', '1.9.9', false],
    ['1.3.0', '1.4-beta', true], ['1.04', '1.3.9', true], [' 2', '1.0.0', false],
    ['1.4.0-beta', '1.3.0', true], ['1.4.0-rc.1', '1.3.0', true], ['1.4.0', '1.4.0-rc.1', false],
  ])('isVersionNewer(%s, %s) is %s', (a, b, expected) => expect(isVersionNewer(a, b)).toBe(expected));

  it('exitApp and closing the own window write a waiting save first (and quitting keeps the dock\'s picture)', async () => {
    const app = withDisk();
    app.fake.reply('exit_app', () => new Promise(() => {}));
    app.store.actions.setShowNames(false);
    await app.store.actions.exitApp();
    const order = app.fake.calls.map((c) => c.cmd);
    expect(order).toEqual(['load_config', 'save_config', 'plugin:window|frame_settled', 'exit_app']);
    expect(app.disk().showNames).toBe(false);

    app.fake.addWindow('notepad');
    const notes = testApp({ label: 'notepad', windows: { notepad: {} } });
    notes.fake.reply('load_config', onDisk()).reply('save_config', () => null);
    notes.store.set({ textSize: 'large' });
    notes.store.actions.saveConfig();
    await notes.store.actions.closeOwnWindow();
    expect(notes.fake.calls.map((c) => c.cmd)).toEqual(['load_config', 'save_config', 'plugin:window|close']);
    expect(notes.fake.windows.has('notepad')).toBe(false);
  });
});

describe('action sets', () => {
  it('binds its sets over its core, knows the sets it holds, and refuses one name twice', () => {
    const { client, windows, log } = testApp();
    const deps = { client, windows, log, updateUrl: TEST_UPDATE_URL };
    const moves = { setNotepadPosition: (core: StoreCore, p: WindowPosition) => core.set({ notepadPosition: p }) };
    const store = createStore(deps, moves);
    store.actions.setNotepadPosition({ x: 5, y: 6 });
    expect(store.get().notepadPosition).toEqual({ x: 5, y: 6 });
    expect([store.composes(moves), store.composes(settingsActions)]).toEqual([true, false]);
    expect(() => appWith({ client, windows, log, store }, moves)).not.toThrow();
    expect(() => appWith({ client, windows, log, store }, moves, settingsActions)).toThrow(/setTheme, setLanguage/);
    expect(() => createStore(deps, moves, { ...moves })).toThrow('"setNotepadPosition"');
  });
});
