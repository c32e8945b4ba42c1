import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { promoteShortcut } from '../cajon/promotion';
import type { ButtonConfig, Shortcut } from '../shared/client/records';
import type { PendingButton } from '../shared/store/state';
import { SettingsFile, type FakeOptions } from '../shared/testing/fake';
import { testApp, type TestApp } from '../shared/testing/testApp';
import { reconcile } from './startup';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

const media = (action: string): PendingButton => ({ type: 'media', action, label: action, emoji: '🎵' });
const button = (id: number, over: Partial<ButtonConfig> = {}): ButtonConfig => ({
  id, type: 'keyboard', action: 'key:a', label: 'A', emoji: '⌨️', offset: { x: 55 * (id - 1), y: 0 }, ...over,
});

// The dock and one other window on one settings file. Each window's store is the copy it took
// when it opened; the dock follows the file when it hears "config-updated", as the root view
// makes it do, the others do not. Whichever of the two writes first, and however stale the
// other's copy is, both changes stay, in the file and on the dock.
describe('two windows on one settings file', () => {
  const general = { id: 'f-general', name: 'General', color: '' };
  const shortcut = (id: string, promoted = false) => ({
    id, folderId: 'f-general', targetPath: `/tmp/${id}`, name: id, kind: 'folder', subLabel: 'tmp', promoted,
  });
  const initial = () => ({
    version: 1, theme: 'dark', language: 'en', isFirstRun: false, configured: true,
    buttons: [
      button(1), button(2, { action: 'key:b', label: 'B' }), button(3, { action: 'key:c', label: 'C' }),
      button(4, { type: 'system', action: 'shortcut:s2', label: 's2' }),
    ],
    opacity: 0.85, size: 1, position: { x: 300, y: 200 }, paletteHuntKey: '', checkUpdates: true, autoStart: false,
    companionVisible: false, companionPosition: { x: 0, y: 0 }, companionSize: { width: 300, height: 300 },
    paletteVisible: false, palettePosition: { x: 0, y: 0 }, recolectorVisible: true, recolectorPosition: { x: 0, y: 0 },
    orletVisible: true, orletPosition: { x: 0, y: 0 }, notepadVisible: true, notepadPosition: { x: 0, y: 0 },
    shortcutFolders: [general], shortcuts: [shortcut('s1'), shortcut('s2', true)],
  });

  // Each window kind that writes, with the windows its own desktop shows.
  const SIDES = {
    configurator: { label: 'configurator', windows: { configurator: { x: 150, y: 75 } } },
    palette: { label: 'palette', windows: { palette: { x: 1200, y: 60 } } },
    recolector: { label: 'recolector', windows: { recolector: { x: 1200, y: 620 } } },
    orlet: { label: 'orlet', windows: { orlet: { x: 1500, y: 620 } } },
    notepad: { label: 'notepad', windows: { notepad: { x: 700, y: 20 } } },
    cajon: { label: 'cajon', windows: { cajon: { x: 40, y: 300 } } },
    companion: { label: 'companion', windows: { companion: { x: 500, y: 400 } } },
  } satisfies Record<string, FakeOptions>;
  type Side = keyof typeof SIDES;

  function desktop(side: Side, dockHears = true) {
    const file = new SettingsFile(initial());
    const dock = testApp({ label: 'main' });
    const other = testApp(SIDES[side]);
    file.join(dock.fake);
    file.join(other.fake);
    other.fake.reply('close_configurator', null);
    dock.store.actions.hydrate(structuredClone(file.doc));
    other.store.actions.hydrate(structuredClone(file.doc));
    if (dockHears) void dock.client.events.listen('config-updated', () => void reconcile(dock, dock.log));
    return { file, dock, other };
  }

  type Doc = Record<string, unknown>;
  type Desk = ReturnType<typeof desktop>;
  const labels = (doc: Doc) => (doc.buttons as ButtonConfig[]).map((b) => b.label);
  const actions = (doc: Doc) => (doc.buttons as ButtonConfig[]).map((b) => b.action);
  const shortcutNamed = (doc: Doc, id: string) => (doc.shortcuts as { id: string; name: string }[]).find((s) => s.id === id)?.name;

  // Each edit with the number of buttons it adds (or removes): every case also counts them.
  const DOCK_EDITS: [string, (d: Desk) => unknown, (doc: Doc) => void, number?][] = [
    ['a button renamed', ({ dock }) => {
      dock.store.set({ selectedButtonId: 2 });
      return dock.store.actions.handleMenuAction('renameButton', 'Brush');
    }, (doc) => expect(labels(doc).slice(0, 3)).toEqual(['A', 'Brush', 'C'])],
    ['a button deleted', ({ dock }) => dock.store.actions.removeButton(2), (doc) => expect(labels(doc).slice(0, 2)).toEqual(['A', 'C']), -1],
    ['a separator added from the menu', ({ dock }) => dock.store.actions.handleMenuAction('addSeparator'),
      (doc) => expect(actions(doc)).toContain('separator'), 1],
    ['the opacity changed', ({ dock }) => dock.store.actions.handleMenuAction('setOpacity', 0.5), (doc) => expect(doc.opacity).toBe(0.5)],
    ['the size changed', ({ dock }) => dock.store.actions.handleMenuAction('setSize', 1.3), (doc) => expect(doc.size).toBe(1.3)],
    ['the dock moved', ({ dock }) => {
      dock.store.actions.setPosition({ x: 40, y: 60 });
      dock.store.actions.savePosition();
    }, (doc) => expect(doc.position).toEqual({ x: 40, y: 60 })],
    // The dock's own read-modify-write of the drawer's part.
    ['a promoted shortcut renamed', ({ dock }) => {
      dock.store.set({ selectedButtonId: 4 });
      return dock.store.actions.handleMenuAction('renameButton', 'Refs');
    }, (doc) => {
      expect(labels(doc)[3]).toBe('Refs');
      expect(shortcutNamed(doc, 's2')).toBe('Refs');
    }],
    // Written as the drawer writes it, its announcement left out: no write may rely on having
    // heard of a change.
    ['a drawer shortcut put on it', ({ file }) => void (file.doc = promoteShortcut(file.doc!, { id: 's1', kind: 'folder', name: 's1' })),
      (doc) => expect(actions(doc)).toContain('shortcut:s1'), 1],
  ];

  // Each window's write as its view makes it. The drawer's page holds the drawer's part of the
  // file as its host last sent it (the host sends it again on every "config-updated").
  const SIDE_WRITES: [Side, string, (w: TestApp, file: SettingsFile) => unknown, (doc: Doc) => void, number?][] = [
    ['configurator', 'Close', (w) => w.store.actions.closeConfigurator(),
      (doc) => expect(doc.configuratorPosition).toMatchObject({ x: 150, y: 75 })],
    ['configurator', 'Add', (w) => {
      w.store.actions.toggleSelectedButton(media('play'));
      return w.store.actions.addSelectedButtons();
    }, (doc) => expect(actions(doc)).toContain('play'), 1],
    ['configurator', 'Add separator', (w) => w.store.actions.addSeparatorButton(), (doc) => expect(actions(doc)).toContain('separator'), 1],
    ['configurator', 'the companion show box', (w) => w.store.actions.toggleCompanionWindow(), (doc) => expect(doc.companionVisible).toBe(true)],
    ['configurator', 'the hunt key', (w) => w.store.actions.setPaletteHuntKey('ctrl+p'), (doc) => expect(doc.paletteHuntKey).toBe('ctrl+p')],
    ['configurator', 'the update check', (w) => w.store.actions.setCheckUpdates(false), (doc) => expect(doc.checkUpdates).toBe(false)],
    ['configurator', 'start with login', (w) => w.store.actions.setAutoStart(true), (doc) => expect(doc.autoStart).toBe(true)],
    ['palette', 'Collector', (w) => w.store.actions.openRecolector(), (doc) => expect(doc.recolectorVisible).toBe(true)],
    ['palette', 'Pin to the screen', (w) => w.store.actions.openOrlet(), (doc) => expect(doc.orletVisible).toBe(true)],
    ['palette', 'a drag', (w) => {
      w.store.actions.setPalettePosition({ x: 900, y: 40 });
      return w.store.actions.savePaletteConfig();
    }, (doc) => expect(doc.palettePosition).toEqual({ x: 900, y: 40 })],
    ['recolector', 'its close', (w) => w.store.actions.closeRecolector(),
      (doc) => expect([doc.recolectorVisible, doc.recolectorPosition]).toEqual([false, { x: 1200, y: 620 }])],
    ['recolector', 'back to the palette', (w) => w.store.actions.ensurePaletteOpen(), (doc) => expect(doc.paletteVisible).toBe(true)],
    ['orlet', 'its close', (w) => w.store.actions.closeOrlet(),
      (doc) => expect([doc.orletVisible, doc.orletPosition]).toEqual([false, { x: 1500, y: 620 }])],
    ['notepad', 'a drag', (w) => {
      w.store.actions.setNotepadPosition({ x: 710, y: 30 });
      return w.store.actions.saveNotepadConfig();
    }, (doc) => expect(doc.notepadPosition).toEqual({ x: 710, y: 30 })],
    ['cajon', 'a folder added', (w, file) => w.store.actions.saveCajonConfig({
      folders: [general, { id: 'f2', name: 'Refs', color: '' }], shortcuts: file.doc!.shortcuts as Shortcut[],
      view: 'icons', fabCorner: 'tr', lastFolder: 'f2',
    }), (doc) => expect([(doc.shortcutFolders as unknown[]).length, doc.cajonView]).toEqual([2, 'icons'])],
    ['companion', 'a drag', (w) => {
      w.store.actions.setCompanionPosition({ x: 520, y: 410 });
      return w.store.actions.saveCompanionConfig();
    }, (doc) => expect(doc.companionPosition).toEqual({ x: 520, y: 410 })],
  ];

  const cases = DOCK_EDITS.flatMap((edit) => SIDE_WRITES.map((write) => [edit[0], write[0], write[1], edit, write] as const));

  const bothKept = (doc: Doc, [, , edited, added = 0]: (typeof DOCK_EDITS)[number], [, , , written, addedToo = 0]: (typeof SIDE_WRITES)[number]) => {
    edited(doc);
    written(doc);
    expect((doc.buttons as unknown[]).length).toBe(4 + added + addedToo);
  };

  it.each(cases)('%s, then the %s window: %s; both are kept', async (_e, side, _w, dockEdit, sideWrite) => {
    const [, edit] = dockEdit;
    const [, , write] = sideWrite;
    const desk = desktop(side);
    await edit(desk);
    await vi.advanceTimersByTimeAsync(300);
    await write(desk.other, desk.file);
    await vi.advanceTimersByTimeAsync(300);
    for (const doc of [desk.file.doc!, desk.dock.store.get() as unknown as Doc]) bothKept(doc, dockEdit, sideWrite);
  });

  it.each(cases)('%s after the %s window\'s %s, the dock not having heard of it: both are kept', async (_e, side, _w, dockEdit, sideWrite) => {
    const [, edit] = dockEdit;
    const [, , write] = sideWrite;
    const desk = desktop(side, false);
    await write(desk.other, desk.file);
    await vi.advanceTimersByTimeAsync(300);
    await edit(desk);
    await vi.advanceTimersByTimeAsync(300);
    await reconcile(desk.dock, desk.dock.log);
    for (const doc of [desk.file.doc!, desk.dock.store.get() as unknown as Doc]) bothKept(doc, dockEdit, sideWrite);
  });

  it('a change of the settings window reaches the dock before the dock writes again', async () => {
    const desk = desktop('configurator');
    desk.other.store.actions.setPaletteHuntKey('ctrl+p');
    await vi.advanceTimersByTimeAsync(300);
    desk.dock.store.actions.setOpacity(0.5);
    await vi.advanceTimersByTimeAsync(300);
    expect(desk.file.doc).toMatchObject({ paletteHuntKey: 'ctrl+p', opacity: 0.5 });
  });

  // The back end runs the windows' reads and saves one at a time, in the order they reach it,
  // and two windows that write within a few milliseconds of each other (quitting makes every
  // window write at once) reach it in any order: every order of the dock's and the settings
  // window's first read and save, each window's read before its save; what either then does
  // again comes after, in the order it comes.
  describe('two windows writing at the same moment', () => {
    type Step = ['dock' | 'other', 'load_config' | 'save_config'];
    const STEP_NAMES = { dock: { load_config: 'the dock reads', save_config: 'the dock saves' },
      other: { load_config: 'the settings read', save_config: 'the settings save' } };
    const ORDERS: Step[][] = [
      [['dock', 'load_config'], ['dock', 'save_config'], ['other', 'load_config'], ['other', 'save_config']],
      [['dock', 'load_config'], ['other', 'load_config'], ['dock', 'save_config'], ['other', 'save_config']],
      [['dock', 'load_config'], ['other', 'load_config'], ['other', 'save_config'], ['dock', 'save_config']],
      [['other', 'load_config'], ['dock', 'load_config'], ['dock', 'save_config'], ['other', 'save_config']],
      [['other', 'load_config'], ['dock', 'load_config'], ['other', 'save_config'], ['dock', 'save_config']],
      [['other', 'load_config'], ['other', 'save_config'], ['dock', 'load_config'], ['dock', 'save_config']],
    ];
    // Each window's change as its view makes it, and what the file and the dock then hold.
    const CHANGES: [string, (d: Desk) => Promise<void> | void, (doc: Doc) => void][] = [
      ['a key of each', ({ dock, other }) => {
        void dock.store.actions.handleMenuAction('setShowNames', false);
        other.store.actions.setCheckUpdates(false);
      }, (doc) => expect([doc.showNames, doc.checkUpdates]).toEqual([false, false])],
      ['the same button list', async ({ dock, other, file }) => {
        dock.store.set({ selectedButtonId: 2 });
        void dock.store.actions.handleMenuAction('renameButton', 'Brush');
        // Add separator reads the stored buttons before its own write.
        void other.store.actions.addSeparatorButton();
        await until(() => file.answer(other.fake, 'load_config'), 'the settings\' first read');
      }, (doc) => {
        expect(labels(doc).slice(0, 3)).toEqual(['A', 'Brush', 'C']);
        expect(actions(doc)).toContain('separator');
        expect((doc.buttons as unknown[]).length).toBe(5);
      }],
    ];
    const cases = CHANGES.flatMap((change) => ORDERS.map((order) =>
      [change[0], order.map(([who, cmd]) => STEP_NAMES[who][cmd]).join(', '), change, order] as const));

    // Flushes the windows' work until `done` answers true.
    async function until(done: () => boolean, what: string): Promise<void> {
      for (let i = 0; i < 50; i++) {
        if (done()) return;
        await vi.advanceTimersByTimeAsync(0);
      }
      throw new Error(`${what} never came`);
    }

    // Answers whatever the windows ask next, in the order they ask, until they are quiet.
    async function drain(file: SettingsFile): Promise<void> {
      for (let i = 0; i < 200; i++) {
        await vi.advanceTimersByTimeAsync(400);
        const next = file.held[0];
        if (!next) return;
        file.answer(next.fake, next.cmd);
      }
      throw new Error('the windows never stopped writing');
    }

    it.each(cases)('%s, run as %s: both are kept', async (_c, _o, [, change, check], order) => {
      const desk = desktop('configurator');
      desk.file.hold();
      await change(desk);
      await vi.advanceTimersByTimeAsync(300);
      for (const [who, cmd] of order) {
        const fake = desk[who].fake;
        await until(() => desk.file.answer(fake, cmd), `${who}'s ${cmd}`);
      }
      await drain(desk.file);
      for (const doc of [desk.file.doc!, desk.dock.store.get() as unknown as Doc]) check(doc);
    });
  });

  // A window that stores its own place after another window closed it (its store still says it
  // is shown, as a window going away moves or resizes): the closed state stays.
  const CLOSED_MEANWHILE: [string, FakeOptions, (closer: TestApp) => unknown, FakeOptions, (w: TestApp) => unknown, (doc: Doc) => void][] = [
    ['the companion hidden from its tab', SIDES.configurator, (c) => c.store.actions.toggleCompanionWindow(), SIDES.companion, (w) => {
      w.store.actions.setCompanionSize({ width: 280, height: 290 });
      return w.store.actions.saveCompanionConfig();
    }, (doc) => expect([doc.companionVisible, doc.companionSize]).toEqual([false, { width: 280, height: 290 }])],
    ['the notes closed from the dock', { label: 'main', windows: { notepad: { x: 700, y: 20 } } }, (c) => c.store.actions.toggleNotepad(),
      SIDES.notepad, (w) => {
        w.store.actions.setNotepadPosition({ x: 720, y: 30 });
        return w.store.actions.saveNotepadConfig();
      }, (doc) => expect([doc.notepadVisible, doc.notepadPosition]).toEqual([false, { x: 720, y: 30 }])],
    ['the collector closed from the palette', { label: 'palette', windows: { palette: {}, recolector: { x: 1200, y: 620 } } },
      (c) => c.store.actions.openRecolector(), SIDES.recolector, (w) => {
        w.store.actions.setRecolectorPosition({ x: 1210, y: 630 });
        return w.store.actions.saveRecolectorConfig();
      }, (doc) => expect([doc.recolectorVisible, doc.recolectorPosition]).toEqual([false, { x: 1210, y: 630 }])],
  ];

  it.each(CLOSED_MEANWHILE)('%s, then its window stores its place: it stays closed', async (_name, closerAt, close, ownAt, move, check) => {
    const file = new SettingsFile({ ...initial(), companionVisible: true, notepadVisible: true, recolectorVisible: true });
    const [closer, own] = [closerAt, ownAt].map((options) => {
      const w = testApp(options);
      file.join(w.fake);
      w.store.actions.hydrate(structuredClone(file.doc));
      return w;
    });
    await close(closer);
    await move(own);
    check(file.doc!);
  });

  // A change the system refused, or whose own write failed, is never written by a later write,
  // and the window shows what the file holds; a write whose read failed writes nothing. Each
  // case starts from a dock whose opacity 0.5 is stored and which the other window's copy lacks.
  const FAILURES: [string, Side, (d: Desk) => Promise<unknown>, (d: Desk) => void][] = [
    ['start at login refused by the system, then Close', 'configurator', async ({ other }) => {
      other.fake.fail('plugin:autostart|enable', 'cannot make the autostart folder');
      await other.store.actions.setAutoStart(true);
      expect(other.store.get().autoStart).toBe(false);
      await other.store.actions.closeConfigurator();
    }, ({ file, other }) => {
      expect(file.doc).toMatchObject({ autoStart: false, configuratorPosition: { x: 150, y: 75 } });
      expect(other.store.get().autoStart).toBe(false);
      expect(other.log.lines).toContainEqual({ level: 'warn', text: 'Error toggling autostart:', error: 'cannot make the autostart folder' });
    }],
    ['the companion show box whose write failed, then Close', 'configurator', async ({ file, other }) => {
      file.failNext(other.fake, 'save_config', 'disk full');
      await other.store.actions.toggleCompanionWindow();
      expect(other.store.get().companionVisible).toBe(false);
      await other.store.actions.closeConfigurator();
    }, ({ file, other }) => {
      expect(file.doc).toMatchObject({ companionVisible: false, configuratorPosition: { x: 150, y: 75 } });
      expect(other.fake.windows.has('companion')).toBe(false);
    }],
    ['the hunt key, its save\'s read failing, then Close', 'configurator', async ({ file, other }) => {
      file.failNext(other.fake, 'load_config', 'disk busy');
      other.store.actions.setPaletteHuntKey('ctrl+p');
      await vi.advanceTimersByTimeAsync(300);
      expect(other.fake.callsOf('save_config')).toEqual([]);
      expect(other.log.lines).toContainEqual({ level: 'warn', text: '⚠️ No se pudo guardar configuración:', error: 'disk busy' });
      await other.store.actions.closeConfigurator();
    }, ({ file }) => expect(file.doc).toMatchObject({ paletteHuntKey: '', configuratorPosition: { x: 150, y: 75 } })],
    ['the dock\'s next change, its save\'s read failing, then another change', 'palette', async ({ file, dock }) => {
      file.failNext(dock.fake, 'load_config', 'disk busy');
      dock.store.actions.removeButton(2);
      await vi.advanceTimersByTimeAsync(300);
      expect(dock.log.lines).toContainEqual({ level: 'warn', text: '⚠️ No se pudo guardar configuración:', error: 'disk busy' });
      dock.store.actions.setSize(1.3);
      await vi.advanceTimersByTimeAsync(300);
    }, ({ file }) => expect([labels(file.doc!), file.doc!.size]).toEqual([['A', 'B', 'C', 's2'], 1.3])],
    ['the notes toggled on the dock, its read failing, then another change', 'notepad', async ({ file, dock }) => {
      file.failNext(dock.fake, 'load_config', 'disk busy');
      await dock.store.actions.toggleNotepad();
      expect(dock.store.get().notepadVisible).toBe(true);
      dock.store.actions.setSize(1.3);
      await vi.advanceTimersByTimeAsync(300);
    }, ({ file }) => expect([file.doc!.notepadVisible, file.doc!.size]).toEqual([true, 1.3])],
    ['a drag of the palette, its write\'s read failing', 'palette', async ({ file, other }) => {
      file.failNext(other.fake, 'load_config', 'disk busy');
      other.store.actions.setPalettePosition({ x: 900, y: 40 });
      expect(await other.store.actions.savePaletteConfig()).toBe(false);
      expect(other.fake.callsOf('save_config')).toEqual([]);
      expect(other.log.lines).toContainEqual({ level: 'warn', text: 'Error guardando palette config:', error: 'disk busy' });
      await other.store.actions.openOrlet();
    }, ({ file }) => expect(file.doc).toMatchObject({ orletVisible: true, palettePosition: { x: 0, y: 0 } })],
  ];

  it.each(FAILURES)('%s (%s window): nothing it did not store is written', async (_name, side, act, check) => {
    const desk = desktop(side);
    desk.dock.store.actions.setOpacity(0.5);
    await vi.advanceTimersByTimeAsync(300);
    await act(desk);
    await vi.advanceTimersByTimeAsync(300);
    check(desk);
    expect(desk.file.doc!.opacity).toBe(0.5);
  });
});
