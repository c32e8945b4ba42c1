import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { monitor } from '../shared/testing/fake';
import { testApp } from '../shared/testing/testApp';
import { KIND_ACTIONS, WINDOW_KINDS, kindStore, windowKind } from './kinds';
import { dockPlaced, editNote, reconcile, startupRestore, tellNotSaved, tellSetAside } from './startup';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('windowKind', () => {
  const q = (s: string) => new URLSearchParams(s);
  it.each<[string | undefined, string, string]>([
    ...WINDOW_KINDS.filter((k) => k !== 'main' && k !== 'stikka').map((k): [string, string, string] => [k, '', k]),
    ['stikka-abc', '', 'stikka'],
    ['stikka', '', 'stikka'],
    ['main', '?window=palette', 'main'],
    ['lupa', '', 'main'],
    [undefined, '?window=stikka&note=1', 'stikka'],
    [undefined, '?window=stikka-abc', 'main'],
    [undefined, '?window=configurator&cat=extras', 'configurator'],
    [undefined, '', 'main'],
  ])('label %s, query %s -> %s', (label, query, kind) => {
    expect(windowKind(label, q(query))).toBe(kind);
  });
});

describe('kindStore', () => {
  it.each(WINDOW_KINDS)('makes the store of %s with every set of its kind', (kind) => {
    const { client, windows, log } = testApp();
    const store = kindStore(kind, { client, windows, log, updateUrl: '' });
    expect(KIND_ACTIONS[kind].every((set) => store.composes(set))).toBe(true);
  });
});

// A main window on a 1920 x 1080 monitor with a settings document on the fake disk.
function mainWindow(doc: Record<string, unknown> | null, scale = 1) {
  const app = testApp({
    monitors: [monitor(0, 0, 1920 * scale, 1080 * scale, scale)],
    windows: { main: { x: 760 * scale, y: 440 * scale, width: 400 * scale, height: 200 * scale, scale } },
  });
  let disk = doc;
  if (doc) app.fake.reply('load_config', () => structuredClone(disk));
  else app.fake.fail('load_config', 'unreadable');
  app.fake.reply('save_config', (a: { config: Record<string, unknown> }) => {
    disk = a.config;
    return null;
  });
  app.fake.reply('check_for_update', { version: '1.0.0', downloadUrl: '', releaseNotes: '' });
  return { ...app, disk: () => disk!, setDisk: (d: Record<string, unknown>) => void (disk = d) };
}

describe('startupRestore', () => {
  it('on a first run restores nothing, ends the loading and still checks for updates', async () => {
    for (const doc of [{ version: 0, paletteVisible: true }, null]) {
      const app = mainWindow(doc);
      const loaded = vi.fn();
      await startupRestore(app, app.log, loaded);
      expect(loaded).toHaveBeenCalledOnce();
      expect(app.fake.callsOf('check_for_update')).toHaveLength(1);
      expect([...app.fake.windows.keys()]).toEqual(['main']);
      expect(app.store.get().isFirstRun).toBe(true);
    }
  });

  it('creates the visible side windows from the document, hidden, and hydrates first', async () => {
    const app = mainWindow({
      version: 1, language: 'ja', companionVisible: true, companionSize: { width: 200, height: 220 },
      notepadVisible: true, notepadPosition: { x: 30, y: 40 }, recolectorVisible: true, orletVisible: false,
    });
    await startupRestore(app, app.log, () => {});
    expect(app.store.get().language).toBe('ja');
    const rec = (l: string) => app.fake.windows.get(l)?.record;
    expect(rec('companion')).toMatchObject({ width: 200, height: 220, center: true, visible: true });
    expect(rec('notepad')).toMatchObject({ x: 30, y: 40, title: 'メモ', visible: false });
    expect(rec('recolector')).toMatchObject({ center: true, visible: false });
    expect(app.fake.windows.has('orlet')).toBe(false);
  });

  // The dock shows as soon as the settings are in, and looks for updates; the side windows, whose
  // placement beside the dock reads it, wait until it says it has its own size and place (or 5 s).
  it.each([['when the dock says so', 0], ['5 s on, when the dock never does', 5000]])(
    'restores the side windows once the dock has its size and place: %s', async (_n, waited) => {
      const app = mainWindow({ version: 1, notepadVisible: true, paletteVisible: true });
      const loaded = vi.fn(() => dockPlaced(app));
      const restore = startupRestore(app, app.log, loaded);
      await vi.advanceTimersByTimeAsync(0);
      expect([loaded.mock.calls.length, app.fake.callsOf('check_for_update').length]).toEqual([1, 1]);
      await vi.advanceTimersByTimeAsync(4999);
      expect([...app.fake.windows.keys()]).toEqual(['main']);
      if (waited) await vi.advanceTimersByTimeAsync(1);
      else app.store.actions.setDockPlaced();
      await restore;
      expect([...app.fake.windows.keys()]).toEqual(['main', 'notepad', 'palette']);
    });

  it('moves an overlapping palette beside the dock 800 ms later; one that does not overlap stays', async () => {
    for (const scale of [1, 2]) {
      const app = mainWindow({ version: 1, paletteVisible: true, palettePosition: { x: 700, y: 400 } }, scale);
      await startupRestore(app, app.log, () => {});
      const palette = app.fake.windows.get('palette')!;
      expect(palette.record).toMatchObject({ title: '🎨 Paleta', visible: false, x: 700, y: 400 });
      await vi.advanceTimersByTimeAsync(799);
      expect(palette.x).toBe(700 * scale);
      await vi.advanceTimersByTimeAsync(1);
      // Below and above the centred dock both overlap it: the palette goes to its right.
      expect([palette.x / scale, palette.y / scale]).toEqual([1164, 440]);
    }
    const apart = mainWindow({ version: 1, paletteVisible: true, palettePosition: { x: 10, y: 10 } });
    await startupRestore(apart, apart.log, () => {});
    await vi.advanceTimersByTimeAsync(800);
    expect(apart.fake.windows.get('palette')!.x).toBe(10);
  });

  it('logs a failed creation and goes on with the next window', async () => {
    const app = mainWindow({ version: 1, companionVisible: true, paletteVisible: true });
    app.fake.reply('plugin:webview|create_webview_window', (a: { options: { label: string } }) => {
      if (a.options.label === 'companion') throw 'no display';
      app.fake.addWindow(a.options.label);
      app.fake.deliver('window-created', { label: a.options.label });
      return null;
    });
    await startupRestore(app, app.log, () => {});
    expect(app.log.lines).toContainEqual({ level: 'error', text: 'Error creating companion on startup:', error: 'no display' });
    expect(app.fake.windows.has('palette')).toBe(true);
  });
});

describe('reconcile', () => {
  it('opens and closes side windows as the document says; palette family visible at once', async () => {
    const app = mainWindow({ version: 1, notepadVisible: false, paletteVisible: true, palettePosition: { x: 50, y: 60 } });
    app.fake.addWindow('notepad');
    app.fake.addWindow('companion');
    await reconcile(app, app.log);
    expect(app.fake.windows.has('notepad')).toBe(false);
    expect(app.fake.windows.has('companion')).toBe(false);
    expect(app.fake.windows.get('palette')?.record).toMatchObject({ visible: true, x: 50, y: 60, title: '🎨 Paleta' });
    // A window that exists and should is left alone: no second creation, no failure.
    await reconcile(app, app.log);
    expect(app.fake.callsOf('plugin:webview|create_webview_window')).toHaveLength(1);
    expect(app.log.lines).toEqual([]);
  });

  it('writes a save still waiting before it hydrates, so a quick change survives', async () => {
    const app = mainWindow({ version: 1, theme: 'dark', opacity: 0.85 });
    app.store.actions.hydrate(app.disk());
    app.store.actions.setOpacity(0.5);       // debounced, still waiting
    const reloaded = reconcile(app, app.log); // another window's "config-updated" arrives
    await vi.advanceTimersByTimeAsync(0);
    await reloaded;
    expect(app.store.get().opacity).toBe(0.5);
    expect(app.disk().opacity).toBe(0.5);
    await vi.advanceTimersByTimeAsync(300);
    expect(app.fake.callsOf('save_config')).toHaveLength(1);
  });

  it('logs a failed reload and changes nothing', async () => {
    const app = mainWindow(null);
    app.fake.addWindow('notepad');
    await reconcile(app, app.log);
    expect(app.log.lines).toEqual([{ level: 'error', text: 'Error reloading config:', error: 'unreadable' }]);
    expect(app.fake.windows.has('notepad')).toBe(true);
  });
});

describe('editNote', () => {
  it('opens the notes window and repeats the request 900 ms later; nothing when it is open', async () => {
    const app = mainWindow({ version: 1, notepadVisible: false });
    await editNote(app, app.log, { noteId: 'n7' });
    expect(app.fake.windows.has('notepad')).toBe(true);
    expect(app.disk().notepadVisible).toBe(true);
    await vi.advanceTimersByTimeAsync(899);
    expect(app.fake.emittedOf('mirvane-edit-note')).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(app.fake.emittedOf('mirvane-edit-note')).toEqual([{ noteId: 'n7' }]);

    const calls = app.fake.calls.length;
    await editNote(app, app.log, { noteId: 'n7' });
    expect(app.fake.calls.slice(calls).map((c) => c.cmd)).toEqual(['plugin:window|get_all_windows']);
  });
});

describe('tellNotSaved', () => {
  const at = '/home/ana/.local/share/com.mirvane.app/';
  const cause = 'Read-only file system (os error 30)';
  // The common causes in the language (causes.ts), any other as the system said it.
  it.each<[string, { file: string; path: string; cause: string } | null, string | null]>([
    ['es', { file: 'config.json', path: `${at}config.json`, cause },
      `No se pudo guardar tu configuración en ${at}config.json: el sistema de archivos es de solo lectura (error 30). El cambio se deshizo; los cambios se guardan de nuevo en cuanto se pueda escribir el archivo.`],
    ['en', { file: 'palettes.json', path: `${at}palettes.json`, cause: 'Is a directory (os error 21)' },
      `Your palettes could not be saved to ${at}palettes.json: there is a folder in the file's place (error 21). Mirvane keeps your changes and saves them as soon as the file can be written; closing the palette before then loses them.`],
    ['ja', { file: 'notes.json', path: `/$&/notes.json`, cause: 'No space left on device (os error 28)' },
      `メモを /$&/notes.json に保存できませんでした: ディスクの空き容量がありません（エラー 28）。変更は保持され、ファイルに書き込めるようになりしだい保存されます。それまでにメモのウィンドウを閉じると、変更は失われます。`],
    ['en', { file: 'other.json', path: '/x', cause }, null],
    ['en', null, null],
  ])('in %s, %j: one message box', async (language, payload, message) => {
    const app = mainWindow({ version: 1 });
    app.store.set({ language });
    await tellNotSaved(app, app.log, payload);
    expect(app.fake.callsOf('plugin:dialog|message')).toEqual(message === null ? [] : [{ message, kind: 'error' }]);
  });

  const folder = 'Is a directory (os error 21)';
  it.each<[string, string, string, string]>([
    ['es', 'config.json', folder, 'No se pudo leer tu configuración en /d/config.json: hay una carpeta en el lugar del archivo (error 21). Hasta que se pueda leer, ningún cambio se guarda y cada uno se deshace.'],
    ['en', 'palettes.json', 'Permission denied (os error 13)', 'Your palettes could not be read from /d/palettes.json: you have no permission to read it (error 13). Mirvane keeps your changes and saves them, with what the file holds, as soon as it can be read and written; closing the palette before then loses them.'],
    ['ja', 'notes.json', folder, 'メモを /d/notes.json から読み込めませんでした: ファイルの場所にフォルダーがあります（エラー 21）。変更は保持され、ファイルを読み書きできるようになりしだい、ファイルの内容と合わせて保存されます。それまでにメモのウィンドウを閉じると、変更は失われます。'],
  ])('a read that failed, in %s, of %s: one message box naming the file and the cause', async (language, file, cause, message) => {
    const app = mainWindow({ version: 1 });
    app.store.set({ language });
    await tellNotSaved(app, app.log, { file, path: `/d/${file}`, cause }, 'read');
    expect(app.fake.callsOf('plugin:dialog|message')).toEqual([{ message, kind: 'error' }]);
    expect(app.log.lines.map((l) => l.text)).toEqual([`${file} not read at /d/${file}:`]);
  });
});

describe('tellSetAside', () => {
  const at = '/home/ana/.local/share/com.mirvane.app/';
  it.each<[string, { file: string; path: string } | null, string | null]>([
    ['es', { file: 'config.json', path: `${at}config.corrupt-1700000000.json` },
      `No se pudo leer tu configuración: el archivo estaba dañado. Se guardó aparte como ${at}config.corrupt-1700000000.json y Mirvane sigue con la configuración predeterminada.`],
    ['en', { file: 'palettes.json', path: `${at}palettes.corrupt-1700000000-1.json` },
      `Your palettes could not be read: the file was damaged. It was kept aside as ${at}palettes.corrupt-1700000000-1.json, and the palette starts empty.`],
    ['ja', { file: 'config.json', path: `${at}c.json` },
      `設定ファイルが壊れていたため、読み込めませんでした。ファイルは ${at}c.json として別に保存し、Mirvane は初期設定で続けます。`],
    // A folder's name is taken as it is, never as a replacement pattern.
    ['en', { file: 'config.json', path: "/home/a$&b$'/c$`.json" },
      "Your settings could not be read: the file was damaged. It was kept aside as /home/a$&b$'/c$`.json, and Mirvane goes on with the default settings."],
    ['en', { file: 'notes.json', path: `${at}notes.corrupt-1.json` },
      `Your notes could not be read: the file was damaged. It was kept aside as ${at}notes.corrupt-1.json, and the notes start empty.`],
    ['en', { file: 'other.json', path: `${at}other.corrupt-1.json` }, null],
    ['en', null, null],
  ])('in %s, %j: one message box', async (language, payload, message) => {
    const app = mainWindow({ version: 1 });
    app.store.set({ language });
    await tellSetAside(app, app.log, payload);
    expect(app.fake.callsOf('plugin:dialog|message')).toEqual(message === null ? [] : [{ message, kind: 'warning' }]);
    if (payload && message) expect(app.log.lines).toEqual([{ level: 'warn', text: `${payload.file} set aside as ${payload.path}` }]);
  });

  it('logs a box that cannot be shown', async () => {
    const app = mainWindow({ version: 1 });
    app.fake.fail('plugin:dialog|message', 'no display');
    await tellSetAside(app, app.log, { file: 'config.json', path: '/x' });
    expect(app.log.lines.at(-1)).toEqual({ level: 'warn', text: 'Error showing message:', error: 'no display' });
  });
});
