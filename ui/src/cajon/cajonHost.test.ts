import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ConfigDocument } from '../shared/client/records';
import type { MessageEventLike, MessageTarget, PageMessage } from '../shared/pagehost';
import { testApp } from '../shared/testing/testApp';
import { CajonHost, DROPPED_PATHS_GLOBAL, type CajonMode } from './cajonHost';

const PAGE_ORIGIN = 'asset://localhost';
const folders = [{ id: 'f1', name: 'Refs', color: '' }, { id: 'f2', name: 'WIP', color: '#22c55e' }];
const entry = (id: string, extra: object = {}) => ({
  id, folderId: 'f1', targetPath: `/art/${id}.png`, name: `${id}.png`, kind: 'image', subLabel: 'art', promoted: false, ...extra,
});

// The drawer window with its page: settings on a fake disk, the page's frame, and what the host
// posts to it.
async function drawer(mode: CajonMode = 'accesos', disk: ConfigDocument = {}) {
  const app = testApp({ label: 'cajon', windows: { cajon: { x: 700, y: 184, width: 500, height: 228 }, main: { x: 700, y: 100, width: 400, height: 80 } } });
  const state = {
    disk: { version: 1, theme: 'light', language: 'ja', buttons: [], shortcutFolders: folders, shortcuts: [entry('a')], cajonView: 'rows', cajonFabCorner: 'tr', cajonLastFolder: 'f1', ...disk } as ConfigDocument,
  };
  app.fake
    .reply('load_config', () => structuredClone(state.disk))
    .reply('save_config', (a: Record<string, unknown>) => {
      state.disk = structuredClone(a.config as ConfigDocument);
      return null;
    })
    .reply('get_cajon_asset', '/opt/m/resources/cajon/index.html')
    .reply('get_apagado_asset', '/opt/m/resources/apagado/index.html');
  let listener: ((e: MessageEventLike) => void) | undefined;
  const win: MessageTarget = {
    addEventListener: (_t, fn) => void (listener = fn),
    removeEventListener: () => void (listener = undefined),
  };
  const posted: PageMessage[] = [];
  const pageWindow = { postMessage: (m: unknown) => void posted.push(m as PageMessage) };
  app.store.actions.hydrate(state.disk); // as the root view does for this window
  const host = new CajonHost(app, app.log, mode, win);
  await host.start();
  host.page.attach({ contentWindow: pageWindow });
  const fromPage = (data: object) => listener?.({ data, origin: PAGE_ORIGIN, source: pageWindow });
  const of = (type: string) => posted.filter((m) => m.type === type);
  const settle = () => vi.advanceTimersByTimeAsync(0);
  const ready = async () => {
    fromPage({ type: 'mirvane-ready' });
    await settle();
  };
  return { app, state, host, posted, fromPage, of, settle, ready };
}

type Drawer = Awaited<ReturnType<typeof drawer>>;
const saves = (d: Drawer) => d.app.fake.callsOf('save_config').map((a) => a.config as ConfigDocument);

beforeEach(() => vi.useFakeTimers({ now: 1_000_000 }));
afterEach(() => {
  vi.useRealTimers();
  delete (globalThis as Record<string, unknown>)[DROPPED_PATHS_GLOBAL];
});

describe('the drawer page', () => {
  it('is answered on ready with the document, the theme as a flag and the language', async () => {
    const d = await drawer();
    expect(d.host.frame.get().address).toMatch(/^asset:\/\/localhost\/opt\/m\/resources\/cajon\/index\.html\?mirvane=1&_t=\d+$/);
    await d.ready();
    expect(d.posted).toEqual([
      { type: 'mirvane-load', data: { folders, shortcuts: [entry('a')], view: 'rows', fabCorner: 'tr', lastFolder: 'f1' } },
      { type: 'mirvane-theme', light: true },
      { type: 'mirvane-lang', lang: 'ja' },
    ]);
  });

  it('unreadable settings answer null, dark and Spanish, with a warning', async () => {
    const d = await drawer();
    d.app.fake.fail('load_config', 'parse error');
    await d.ready();
    expect(d.posted).toEqual([{ type: 'mirvane-load', data: null }, { type: 'mirvane-theme', light: false }, { type: 'mirvane-lang', lang: 'es' }]);
    expect(d.app.log.lines).toContainEqual({ level: 'warn', text: '[Cajon] load_config error:', error: 'parse error' });
  });

  it('after unreadable settings no page save goes over the drawer: it reads again, gives the page the drawer, and skips that save', async () => {
    const d = await drawer();
    d.app.fake.fail('load_config', 'parse error');
    await d.ready();
    const pageDefaults = { folders: [{ id: 'f-general', name: 'General', color: '' }], shortcuts: [], view: 'grid', fabCorner: 'br', lastFolder: '' };
    const save = async (data: object) => {
      d.fromPage({ type: 'mirvane-save', data, immediate: true });
      await d.settle();
    };
    await save(pageDefaults);
    d.app.fake.reply('load_config', () => structuredClone(d.state.disk));
    await save(pageDefaults);
    expect(saves(d)).toEqual([]);
    expect(d.of('mirvane-load').at(-1)).toEqual({ type: 'mirvane-load', data: { folders, shortcuts: [entry('a')], view: 'rows', fabCorner: 'tr', lastFolder: 'f1' } });
    await save({ folders, shortcuts: [entry('a'), entry('b')], view: 'rows', fabCorner: 'tr', lastFolder: 'f1' });
    expect(saves(d).map((c) => c.shortcuts)).toEqual([[entry('a'), entry('b')]]);
    expect(d.app.log.lines).toContainEqual({ level: 'warn', text: '[Cajon] save skipped, the settings cannot be read:', error: 'parse error' });
  });

  it('a missing page shows the fallback and logs the cause', async () => {
    const app = testApp({ label: 'cajon' });
    app.fake.fail('get_cajon_asset', 'Cajon asset not found');
    const host = new CajonHost(app, app.log, 'accesos', { addEventListener() {}, removeEventListener() {} });
    await host.start();
    expect(host.frame.get()).toEqual({ address: null, unavailable: true });
    expect(app.log.lines[0]).toMatchObject({ level: 'error', text: '[Cajon] asset error:' });
  });
});

describe('saving', () => {
  it('stores the page document 800 ms after the last save, into the settings and the store, without an echo', async () => {
    const d = await drawer();
    await d.ready();
    d.posted.length = 0;
    const first = { folders, shortcuts: [entry('a', { name: 'first' })], view: 'rows', fabCorner: 'tr', lastFolder: 'f1' };
    const second = { ...first, shortcuts: [entry('a', { name: 'A!', promoted: true }), { id: 9, folderId: 'f2', targetPath: '/b', name: 'b' }], view: 'icons', lastFolder: 'f2' };
    d.fromPage({ type: 'mirvane-save', data: first });
    await vi.advanceTimersByTimeAsync(500);
    d.fromPage({ type: 'mirvane-save', data: second, final: true }); // `final` means nothing here
    await vi.advanceTimersByTimeAsync(799);
    expect(saves(d)).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(saves(d)).toHaveLength(1);
    expect(d.state.disk.shortcuts).toEqual([
      entry('a', { name: 'A!', promoted: false }), // the page cannot promote an existing shortcut
      { id: '9', folderId: 'f2', targetPath: '/b', name: 'b', kind: 'other', subLabel: '', promoted: false },
    ]);
    expect([d.state.disk.cajonView, d.state.disk.cajonLastFolder, d.state.disk.theme]).toEqual(['icons', 'f2', 'light']);
    expect(d.app.store.get().shortcuts).toHaveLength(2);
    expect(d.app.store.get().cajonView).toBe('icons');
    expect(d.app.fake.emittedOf('config-updated')).toHaveLength(1);
    // The page hears the theme and language again, and the document only where the disk differs
    // from what it sent: here the promoted flag it could not change.
    expect(d.of('mirvane-load').map((m) => (m.data as { shortcuts: { promoted: boolean }[] }).shortcuts[0].promoted)).toEqual([false]);
  });

  it('immediate stores at once and the old delay stores nothing more', async () => {
    const d = await drawer();
    d.fromPage({ type: 'mirvane-save', data: { folders, shortcuts: [], lastFolder: 'f1' } });
    d.fromPage({ type: 'mirvane-save', data: { folders, shortcuts: [entry('z')], lastFolder: 'f1' }, immediate: true });
    await vi.advanceTimersByTimeAsync(2000);
    expect(saves(d).map((c) => c.shortcuts!.map((s) => s.id))).toEqual([['z']]);
  });

  it('a pasted entry still waiting is written before the window goes, after the page has sent what it holds', async () => {
    const d = await drawer();
    await d.ready();
    const pasted = { folders, shortcuts: [entry('a'), entry('pasted')], view: 'rows', fabCorner: 'tr', lastFolder: 'f1' };
    d.fromPage({ type: 'mirvane-save', data: pasted });
    const closing = d.app.fake.closing('close');
    await d.settle();
    expect(d.of('mirvane-flush')).toHaveLength(1);
    const renamed = { ...pasted, shortcuts: [entry('a'), entry('pasted', { name: 'renamed' })] };
    d.fromPage({ type: 'mirvane-save', data: renamed, immediate: true });
    d.fromPage({ type: 'mirvane-flushed' });
    await closing;
    expect(saves(d)).toHaveLength(1);
    expect(d.state.disk.shortcuts!.map((s) => s.name)).toEqual(['a.png', 'renamed']);
  });

  it('a save without data is ignored', async () => {
    const d = await drawer();
    d.fromPage({ type: 'mirvane-save', immediate: true });
    await vi.advanceTimersByTimeAsync(2000);
    expect(saves(d)).toEqual([]);
  });
});

describe('after config-updated', () => {
  const page = { folders, shortcuts: [entry('a'), entry('new')], view: 'rows', fabCorner: 'tr', lastFolder: 'f1' };

  it('another window\'s change reaches the page; an unchanged document is not sent', async () => {
    const d = await drawer();
    await d.ready();
    d.posted.length = 0;
    d.app.fake.deliver('config-updated');
    await d.settle();
    expect(d.posted.map((m) => m.type)).toEqual(['mirvane-theme', 'mirvane-lang']);
    d.state.disk = { ...d.state.disk, shortcuts: [entry('a', { name: 'renamed' })] };
    d.app.fake.deliver('config-updated');
    await d.settle();
    expect(d.of('mirvane-load')).toHaveLength(1);
  });

  it('is not sent back while the page\'s newer edit waits, so the edit is not reverted', async () => {
    const d = await drawer();
    await d.ready();
    d.posted.length = 0;
    d.fromPage({ type: 'mirvane-save', data: page });
    // Another window writes the settings (a theme change) while the edit waits.
    d.state.disk = { ...d.state.disk, theme: 'dark' };
    d.app.fake.deliver('config-updated');
    await vi.advanceTimersByTimeAsync(2000);
    expect(d.of('mirvane-load')).toEqual([]);
    expect(d.state.disk.shortcuts!.map((s) => s.id)).toEqual(['a', 'new']);
    expect(d.of('mirvane-theme').at(-1)).toEqual({ type: 'mirvane-theme', light: false });
  });

  it('is checked again once a queued write is done, and sent when the disk still differs', async () => {
    const d = await drawer();
    await d.ready();
    // A slow write: the event of another window arrives while it runs.
    let release!: () => void;
    d.app.fake.reply('save_config', (a: Record<string, unknown>) => new Promise((r) => (release = () => {
      d.state.disk = a.config as ConfigDocument;
      r(null);
    })));
    d.fromPage({ type: 'mirvane-save', data: page, immediate: true });
    await d.settle();
    d.app.fake.deliver('config-updated');
    await d.settle();
    expect(d.of('mirvane-load')).toHaveLength(1); // the ready answer only
    // The write lands with another window's folder rename merged in behind the page's back.
    d.app.fake.reply('load_config', () => ({ ...structuredClone(d.state.disk), shortcutFolders: [{ id: 'f1', name: 'Renamed', color: '' }, folders[1]] }));
    release();
    await vi.advanceTimersByTimeAsync(10);
    const loads = d.of('mirvane-load');
    expect(loads).toHaveLength(2);
    expect((loads[1].data as { folders: { name: string }[] }).folders[0].name).toBe('Renamed');
  });
});

describe('the drawer\'s part of the file changed meanwhile', () => {
  // By hand in an editor, or by the dock's menu (a promoted shortcut renamed), while the drawer
  // page still shows what it was given.
  // A shortcut renamed, one added and a folder added.
  const changed = (disk: ConfigDocument): ConfigDocument => ({
    ...disk,
    shortcuts: [...disk.shortcuts!.map((s) => (s.id === 'a' ? { ...s, name: 'renamed' } : s)), entry('hand')],
    shortcutFolders: [...folders, { id: 'f3', name: 'By hand', color: '' }],
  });

  it.each([
    ['by hand, before the page\'s edit', false],
    ['by another window while the page\'s edit waits', true],
  ])('%s: every change is kept, and a shortcut the page deletes goes', async (_name, waiting) => {
    const d = await drawer('accesos', { shortcuts: [entry('a'), entry('b')] });
    await d.ready();
    const edit = { folders, shortcuts: [entry('a'), entry('b', { name: 'b!' }), entry('new')], view: 'icons', fabCorner: 'tr', lastFolder: 'f1' };
    if (waiting) d.fromPage({ type: 'mirvane-save', data: edit });
    d.state.disk = changed(d.state.disk);
    if (waiting) d.app.fake.deliver('config-updated');
    else d.fromPage({ type: 'mirvane-save', data: edit });
    await vi.advanceTimersByTimeAsync(800);
    await d.settle();
    expect(d.state.disk.shortcuts!.map((s) => `${s.id}:${s.name}`)).toEqual(['a:renamed', 'b:b!', 'hand:hand.png', 'new:new.png']);
    expect(d.state.disk.shortcutFolders!.map((f) => f.id)).toEqual(['f1', 'f2', 'f3']);
    expect(d.state.disk.cajonView).toBe('icons');
    // The page was given what the file holds; a shortcut it deletes then goes.
    const given = d.of('mirvane-load').at(-1)!.data as typeof edit;
    expect(given.shortcuts.map((s) => s.id)).toEqual(['a', 'b', 'hand', 'new']);
    d.fromPage({ type: 'mirvane-save', data: { ...given, shortcuts: given.shortcuts.filter((s) => s.id !== 'b') }, immediate: true });
    await d.settle();
    expect(d.state.disk.shortcuts!.map((s) => s.id)).toEqual(['a', 'hand', 'new']);
  });
});

describe('promote and return', () => {
  it('a shortcut added moments ago is saved before it is promoted, and comes back promoted', async () => {
    const d = await drawer();
    await d.ready();
    d.posted.length = 0;
    d.fromPage({ type: 'mirvane-save', data: { folders, shortcuts: [entry('a'), entry('fresh')], lastFolder: 'f1' } });
    d.fromPage({ type: 'mirvane-promote', id: 'fresh', kind: 'image', name: 'fresh.png' });
    d.fromPage({ type: 'mirvane-promote', id: 'fresh', kind: 'image', name: 'fresh.png' });
    await vi.advanceTimersByTimeAsync(2000);
    expect(saves(d)).toHaveLength(2); // the document, then one promotion; the second changes nothing
    expect(d.state.disk.buttons).toEqual([
      { id: 1, type: 'system', action: 'shortcut:fresh', label: 'fresh.png', emoji: '🖼️', innerText: '🖼️', offset: { x: 55, y: 0 } },
    ]);
    expect(d.state.disk.shortcuts!.find((s) => s.id === 'fresh')!.promoted).toBe(true);
    const last = d.of('mirvane-load').at(-1)!.data as { shortcuts: { id: string; promoted: boolean }[] };
    expect(last.shortcuts.find((s) => s.id === 'fresh')!.promoted).toBe(true);
  });

  it('returning a shortcut that is not on the dock writes nothing and emits nothing; an empty id does nothing', async () => {
    const d = await drawer();
    d.fromPage({ type: 'mirvane-return', id: 'a' });
    d.fromPage({ type: 'mirvane-return', id: '' });
    d.fromPage({ type: 'mirvane-promote', name: 'x' });
    await vi.advanceTimersByTimeAsync(100);
    expect(saves(d)).toEqual([]);
    expect(d.app.fake.emittedOf('config-updated')).toEqual([]);
  });

  it('a failed write is logged, and the page is given the drawer the file holds', async () => {
    const d = await drawer();
    await d.ready();
    d.posted.length = 0;
    const onDisk = d.state.disk;
    d.app.fake.fail('save_config', 'disk full');
    d.fromPage({ type: 'mirvane-save', data: { folders, shortcuts: [entry('a'), entry('b')], view: 'rows', fabCorner: 'tr', lastFolder: 'f1' } });
    d.fromPage({ type: 'mirvane-promote', id: 'a', kind: 'image', name: 'a' });
    await vi.advanceTimersByTimeAsync(100);
    expect(d.app.log.lines).toContainEqual({ level: 'warn', text: '[Cajon] save error:', error: 'disk full' });
    expect(d.app.log.lines).toContainEqual({ level: 'warn', text: '[Cajon] promote error:', error: 'disk full' });
    expect(d.state.disk).toBe(onDisk);
    expect(d.of('mirvane-load')).toEqual([
      { type: 'mirvane-load', data: { folders, shortcuts: [entry('a')], view: 'rows', fabCorner: 'tr', lastFolder: 'f1' } },
    ]);
    expect(d.app.store.get().shortcuts).toEqual([entry('a')]);
  });
});

describe('the teaser mode', () => {
  it('ignores what only the drawer page may ask, and closes on close and when the settings window closes', async () => {
    const d = await drawer('apagado');
    expect(d.host.frame.get().address).toContain('/resources/apagado/index.html?mirvane=1&_t=');
    await d.ready();
    d.posted.length = 0;
    for (const data of [
      { type: 'mirvane-save', data: { shortcuts: [] }, immediate: true },
      { type: 'mirvane-promote', id: 'a', name: 'a' },
      { type: 'mirvane-return', id: 'a' },
      { type: 'mirvane-pick', mode: 'new' },
      { type: 'mirvane-paste' },
      { type: 'mirvane-copy', cid: 'a' },
    ]) d.fromPage(data);
    await vi.advanceTimersByTimeAsync(2000);
    expect(saves(d)).toEqual([]);
    expect(d.posted).toEqual([]);
    expect(d.host.get().pick).toBeNull();
    expect(d.app.fake.callsOf('clipboard_file_paths')).toEqual([]);
    d.app.fake.deliver('configurator-closed');
    await d.settle();
    expect(d.app.fake.windows.has('cajon')).toBe(false);
  });

  it('a switch from the drawer loads the teaser and runs the handshake again', async () => {
    const d = await drawer();
    await d.ready();
    d.app.fake.deliver('cajon-mode', { mode: 'nonsense' });
    d.app.fake.deliver('cajon-mode', { mode: 'apagado' });
    await d.settle();
    expect(d.host.get().mode).toBe('apagado');
    expect(d.host.page.ready).toBe(false);
    expect(d.host.frame.get().address).toContain('/apagado/index.html');
    d.posted.length = 0;
    d.host.page.frameLoaded();
    expect(d.posted).toEqual([{ type: 'mirvane-activate' }]);
    await d.ready();
    expect(d.of('mirvane-load')).toHaveLength(1);
  });
});

describe('opening and closing', () => {
  it('opens the target, then closes the window after storing the waiting document, also when opening fails', async () => {
    const d = await drawer();
    d.app.fake.fail('open_shortcut', 'no handler');
    d.fromPage({ type: 'mirvane-save', data: { folders, shortcuts: [entry('kept')], lastFolder: 'f1' } });
    d.fromPage({ type: 'mirvane-open', target: '/art/kept.png' });
    await vi.advanceTimersByTimeAsync(50);
    expect(d.app.fake.callsOf('open_shortcut')).toEqual([{ target: '/art/kept.png' }]);
    expect(d.state.disk.shortcuts!.map((s) => s.id)).toEqual(['kept']);
    expect(d.app.fake.windows.has('cajon')).toBe(false);
    expect(d.app.log.lines).toContainEqual({ level: 'warn', text: '[Cajon] open_shortcut error:', error: 'no handler' });
  });
});

describe('choosers', () => {
  it('files from the dialog become picked targets; cancelling the dialog keeps the chooser', async () => {
    const d = await drawer();
    let answer: unknown = null;
    d.app.fake.reply('plugin:dialog|open', () => answer);
    d.fromPage({ type: 'mirvane-pick', mode: 'anything', cid: 7 });
    expect(d.host.get().pick).toEqual({ mode: 'new', cid: '7' });
    await d.host.chooseFromDisk('file');
    expect(d.host.get().pick).not.toBeNull();
    answer = ['/art/one.PNG', '/docs/two.md'];
    await d.host.chooseFromDisk('file');
    expect(d.app.fake.callsOf('plugin:dialog|open').at(-1)).toMatchObject({ directory: false, multiple: true, title: 'ファイル' });
    expect(d.of('mirvane-picked')).toEqual([
      { type: 'mirvane-picked', mode: 'new', cid: '7', target: '/art/one.PNG', name: 'one.PNG', subLabel: 'art', kind: 'image' },
      { type: 'mirvane-picked', mode: 'new', cid: '7', target: '/docs/two.md', name: 'two.md', subLabel: 'docs', kind: 'doc' },
    ]);
    expect(d.host.get().pick).toBeNull();
    expect(d.of('mirvane-pick-cancel')).toEqual([]);
    // The refused always-on-top calls around the dialog are made and their refusals ignored.
    expect(d.app.fake.callsOf('plugin:window|set_always_on_top').map((a) => a.value)).toEqual([false, true, false, true]);
  });

  it('a change picks one folder; a link is trimmed; Escape in the link field says nothing to the page', async () => {
    const d = await drawer();
    d.app.fake.reply('plugin:dialog|open', '/art/refs.png');
    d.fromPage({ type: 'mirvane-pick', mode: 'change', cid: 'a' });
    await d.host.chooseFromDisk('folder');
    expect(d.app.fake.callsOf('plugin:dialog|open')[0]).toMatchObject({ directory: true, multiple: false });
    expect(d.of('mirvane-picked')[0]).toMatchObject({ mode: 'change', cid: 'a', name: 'refs.png', kind: 'folder' });

    d.fromPage({ type: 'mirvane-pick' });
    d.host.showLink();
    d.host.setLinkText('   ');
    d.host.submitLink();
    expect(d.host.get().pick).not.toBeNull();
    d.host.setLinkText('  https://example.com/board  ');
    d.host.submitLink();
    expect(d.of('mirvane-picked')[1]).toEqual({
      type: 'mirvane-picked', mode: 'new', cid: '', target: 'https://example.com/board', name: 'example.com', subLabel: 'Link web', kind: 'link',
    });

    d.fromPage({ type: 'mirvane-pick' });
    d.host.showLink();
    d.host.leaveLink();
    expect([d.host.get().pick, d.of('mirvane-pick-cancel')]).toEqual([null, []]);
  });

  it('losing the focus cancels the choosers and tells the page, except while a dialog is open', async () => {
    const d = await drawer();
    let close!: (v: unknown) => void;
    d.app.fake.reply('plugin:dialog|open', () => new Promise((r) => (close = r)));
    d.fromPage({ type: 'mirvane-pick' });
    const choosing = d.host.chooseFromDisk('file');
    await d.settle();
    d.app.fake.deliver('window-focus', { focused: false });
    expect(d.host.get().pick).not.toBeNull();
    close(null);
    await choosing;
    d.app.fake.deliver('window-focus', { focused: true });
    d.app.fake.deliver('window-focus', { focused: false });
    expect(d.host.get().pick).toBeNull();
    d.app.fake.deliver('window-focus', { focused: false });
    expect(d.of('mirvane-pick-cancel')).toHaveLength(2); // on every focus loss
  });

  it('the folder chooser lists the folders with the current one; a choice answers the page', async () => {
    const d = await drawer();
    d.fromPage({ type: 'mirvane-pick-group', cid: 'a' });
    await d.settle();
    expect(d.host.get().group).toEqual({ cid: 'a', folders, current: 'f1' });
    d.host.chooseGroup('f2');
    expect(d.of('mirvane-group-picked')).toEqual([{ type: 'mirvane-group-picked', cid: 'a', folderId: 'f2' }]);
    expect(d.host.get().group).toBeNull();
  });
});

describe('clipboard and drops', () => {
  it('copies the target of a shortcut, also one whose save still waits', async () => {
    const d = await drawer();
    d.app.fake.reply('copy_files_to_clipboard', null);
    d.fromPage({ type: 'mirvane-save', data: { folders, shortcuts: [entry('a'), entry('just-added')], lastFolder: 'f1' } });
    d.fromPage({ type: 'mirvane-copy', cid: 'just-added' });
    d.fromPage({ type: 'mirvane-copy', cid: 'unknown' });
    await vi.advanceTimersByTimeAsync(10);
    expect(d.app.fake.callsOf('copy_files_to_clipboard')).toEqual([{ paths: ['/art/just-added.png'] }]);
    expect(d.of('mirvane-copy-result').map((m) => m.ok)).toEqual([true, false]);
    d.app.fake.fail('copy_files_to_clipboard', 'no files');
    d.fromPage({ type: 'mirvane-copy', cid: 'a' });
    await vi.advanceTimersByTimeAsync(10);
    expect(d.of('mirvane-copy-result').at(-1)!.ok).toBe(false);
    expect(d.app.log.lines).toContainEqual({ level: 'warn', text: '[Cajon] copy_files_to_clipboard error:', error: 'no files' });
  });

  it.each([
    ['a file list', [{ path: '/art/x.jpg', isDir: false }, { path: '/art/refs', isDir: true }], ['x.jpg image', 'refs folder']],
    ['no files', [], 'empty'],
    ['a failed read', new Error('clipboard open failed'), 'empty'],
  ])('pasting %s', async (_what, reply, expected) => {
    const d = await drawer();
    if (reply instanceof Error) d.app.fake.fail('clipboard_file_paths', reply.message);
    else d.app.fake.reply('clipboard_file_paths', reply);
    d.fromPage({ type: 'mirvane-paste' });
    await d.settle();
    if (expected === 'empty') expect(d.posted).toEqual([{ type: 'mirvane-paste-empty' }]);
    else expect(d.of('mirvane-picked').map((m) => `${m.name} ${m.kind}`)).toEqual(expected);
  });

  it('dropped files become entries once, from the drop notice or the global function, with the hint while dragging', async () => {
    const d = await drawer();
    d.app.fake.reply('path_is_dir', ({ path }: Record<string, unknown>) => {
      if (path === '/gone') throw 'No such file or directory (os error 2)';
      return path === '/art/refs';
    });
    d.app.fake.deliver('window-file-hover', {});
    expect(d.host.get().dropHint).toBe(true);
    d.app.fake.deliver('window-file-drop', { paths: ['/art/refs', '/gone', '/art/a.psd'] });
    expect(d.host.get().dropHint).toBe(false);
    await d.settle();
    const dropped = (globalThis as unknown as Record<string, (p: unknown) => Promise<void>>)[DROPPED_PATHS_GLOBAL];
    await dropped(['/art/refs', '/gone', '/art/a.psd']);
    expect(d.of('mirvane-picked').map((m) => [m.target, m.kind, m.mode, m.cid])).toEqual([
      ['/art/refs', 'folder', 'new', ''],
      ['/art/a.psd', 'image', 'new', ''],
    ]);
    expect(d.app.log.lines).toContainEqual({ level: 'warn', text: '[Cajon] drop path error:', error: 'No such file or directory (os error 2)' });
    await vi.advanceTimersByTimeAsync(1000);
    await dropped(['/art/refs']);
    expect(d.of('mirvane-picked')).toHaveLength(3);
    d.host.dispose();
    expect(DROPPED_PATHS_GLOBAL in globalThis).toBe(false);
  });
});

describe('fitting and showing', () => {
  it('size messages fit the window; it shows at the first loaded fit, or after 2500 ms', async () => {
    const d = await drawer();
    d.app.fake.windows.get('cajon')!.visible = false;
    d.fromPage({ type: 'mirvane-size', h: 300, loaded: true }); // before the page is loaded: no show
    await vi.advanceTimersByTimeAsync(10);
    expect(d.app.fake.windows.get('cajon')).toMatchObject({ height: 301, visible: false });
    await d.ready();
    await vi.advanceTimersByTimeAsync(500);
    d.fromPage({ type: 'mirvane-size', h: '340', w: 0, loaded: true });
    await vi.advanceTimersByTimeAsync(10);
    expect(d.app.fake.windows.get('cajon')).toMatchObject({ width: 500, height: 341, visible: true });
    expect(d.app.fake.callsOf('plugin:window|show')).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(3000);
    expect(d.app.fake.callsOf('plugin:window|show')).toHaveLength(1);

    const late = await drawer();
    await vi.advanceTimersByTimeAsync(2500);
    expect(late.app.fake.callsOf('plugin:window|show')).toHaveLength(1);
  });

  it('grows the window for a chooser taller than the page, and gives the height back when it closes', async () => {
    const d = await drawer();
    await d.ready();
    const height = () => d.app.fake.windows.get('cajon')!.height;
    d.fromPage({ type: 'mirvane-size', h: 150, loaded: true });
    await vi.advanceTimersByTimeAsync(10);
    expect(height()).toBe(151);
    for (const [chooser, expected] of [[260, 261], [120, 151], [0, 151]]) {
      d.host.chooserSize(chooser);
      await vi.advanceTimersByTimeAsync(500);
      expect(height(), `a chooser of ${chooser}`).toBe(expected);
    }
  });

  it('tells the page when the content no longer fits, on every change', async () => {
    const d = await drawer('accesos');
    d.app.fake.windows.set('main', { x: 700, y: 800, width: 400, height: 80, scale: 1, visible: true });
    d.app.fake.windows.get('cajon')!.y = 500;
    d.fromPage({ type: 'mirvane-size', h: 2000 });
    await vi.advanceTimersByTimeAsync(10);
    await vi.advanceTimersByTimeAsync(500);
    d.fromPage({ type: 'mirvane-size', h: 200 });
    await vi.advanceTimersByTimeAsync(10);
    expect(d.of('mirvane-atmax')).toEqual([{ type: 'mirvane-atmax', on: true }, { type: 'mirvane-atmax', on: false }]);
  });
});
