// What the root view does with the settings: loading them into a side window's store, the main
// window's start-up restore of the side windows, its reconciliation on every "config-updated",
// its relay of "mirvane-edit-note", and its word to the user when a damaged settings or palettes
// file was set aside. Plain async functions over the page's App, so tests run them against the
// fake bridge.
//
// Failures: each is logged with its fixed text and the remaining steps go on; a side window's
// failed load is silent and leaves the store's defaults. A settings file that cannot be read is
// not the first run it looks like: the back end answers its cause and the start-up restore logs
// it; one that was damaged has been set aside by then, and the load answers as for no file.

import type { ConfigDocument } from '../shared/client/records';
import type { App } from '../shared/store/useStore';
import type { KindActions } from './kinds';
import type { Logger } from '../shared/logger';
import type { BackEndEvents } from '../shared/events';
import { failureText } from '../shared/texts/causes';
import { textFor, type TextKey } from '../shared/texts/lookup';
import { rectsOverlap } from '../shared/windows/geometry';
import {
  companionRecord,
  orletRecord,
  paletteRecord,
  recolectorRecord,
} from '../shared/windows/records';

// The main window's App: the start-up restore checks for updates, and a note's edit opens the
// notes window.
export type MainApp = App<KindActions<'main'>>;

export const PALETTE_OVERLAP_CHECK_MS = 800;
// The longest the start-up restore waits for the dock to take its own size and place; it takes
// a few of the shell's replies and one frame.
export const DOCK_PLACED_MS = 5000;
export const EDIT_NOTE_REPEAT_MS = 900;

// Loads the settings and hydrates them when the reply is a real document (non-zero version).
export async function loadAndHydrate(app: App): Promise<void> {
  try {
    const doc = await app.client.commands.load_config();
    if (doc.version) app.store.actions.hydrate(doc);
  } catch {
    // The view shows with the store's defaults.
  }
}

type Side = 'companion' | 'notepad' | 'palette' | 'recolector' | 'orlet';

const VISIBLE: Record<Side, keyof ConfigDocument> = {
  companion: 'companionVisible',
  notepad: 'notepadVisible',
  palette: 'paletteVisible',
  recolector: 'recolectorVisible',
  orlet: 'orletVisible',
};

// Creates one side window from the document. `when` names the failure texts' occasion.
function createSide(app: App, side: Side, doc: ConfigDocument, visible: boolean, when: string): Promise<boolean> {
  const { windows } = app;
  const fail = (name: string) => `Error creating ${name} ${when}:`;
  switch (side) {
    case 'companion':
      return windows.create(companionRecord(doc.companionSize, doc.companionPosition), fail('companion')).created;
    case 'notepad':
      return windows.createNotepadWindow(doc);
    case 'palette':
      return windows.create(paletteRecord('🎨 Paleta', doc.palettePosition, visible), fail('palette')).created;
    case 'recolector':
      return windows.create(recolectorRecord(doc.recolectorPosition, visible), fail('recolector')).created;
    case 'orlet':
      return windows.create(orletRecord(doc.orletPosition, visible), fail('orlet')).created;
  }
}

// 800 ms after start-up created the palette: when it overlaps the dock, move it beside the dock.
export async function paletteOverlapCheck(app: App): Promise<void> {
  const w = app.client.shell.windows;
  try {
    if (!(await app.windows.exists('palette'))) return;
    const [pp, psize, raw, mp, msize] = await Promise.all([
      w.outerPosition('palette'), w.outerSize('palette'), w.scaleFactor('palette'),
      w.outerPosition(), w.outerSize(),
    ]);
    const s = raw > 0 ? raw : 1;
    const palette = { x: pp.x / s, y: pp.y / s, w: psize.width / s, h: psize.height / s };
    const dock = { x: mp.x / s, y: mp.y / s, w: msize.width / s, h: msize.height / s };
    if (!rectsOverlap(palette, dock)) return;
    const g = await app.windows.placePaletteBesideDock();
    if (g) await w.setPosition({ x: g.px, y: g.py, physical: true }, 'palette');
  } catch {
    // The palette stays where it was created.
  }
}

// Resolves once the dock has its own size and place (`dockPlaced`), or `ms` after the call at the
// latest: a dock that never gets there holds up nothing for longer.
export function dockPlaced(app: App, ms = DOCK_PLACED_MS): Promise<void> {
  return new Promise((resolve) => {
    if (app.store.get().dockPlaced) return resolve();
    let stop = () => {};
    const timer = setTimeout(() => finish(), ms);
    const finish = () => {
      clearTimeout(timer);
      stop();
      resolve();
    };
    stop = app.store.subscribe(() => {
      if (app.store.get().dockPlaced) finish();
    });
  });
}

// The main window's start-up restore. `loaded` ends the loading state, so that the dock shows,
// and resolves once the dock has its own size and place; the update check follows in every
// case. The side windows are restored only then: the placements beside the dock (the notes
// window's, the palette's check, the hosts' as they show) read the dock's window, which until
// its first fit has the manifest's size, not the dock's, and a window placed beside that stays
// off by the difference once the dock fits, no longer over its bar.
export async function startupRestore(app: MainApp, log: Logger, loaded: () => Promise<unknown> | void): Promise<void> {
  let doc: ConfigDocument;
  let placed: Promise<unknown> | void;
  try {
    try {
      doc = await app.client.commands.load_config();
    } catch (e) {
      log.warn('Usando config por defecto (primera vez):', e);
      return;
    }
    if (!doc.version) return;
    app.store.actions.hydrate(doc);
  } finally {
    placed = loaded();
    void app.store.actions.checkForUpdate();
  }
  await placed;
  for (const side of ['companion', 'notepad', 'palette', 'recolector', 'orlet'] as const) {
    if (doc[VISIBLE[side]] !== true) continue;
    try {
      if (await app.windows.exists(side)) continue;
    } catch {
      continue;
    }
    await createSide(app, side, doc, false, 'on startup');
    if (side === 'palette') setTimeout(() => void paletteOverlapCheck(app), PALETTE_OVERLAP_CHECK_MS);
  }
}

// On every "config-updated" in the main window. A debounced save of this window that is still
// waiting is written first: hydrating over it would drop a change made in the last 300 ms.
export async function reconcile(app: App, log: Logger): Promise<void> {
  await app.store.flushSave();
  let doc: ConfigDocument;
  try {
    doc = await app.client.commands.load_config();
  } catch (e) {
    log.error('Error reloading config:', e);
    return;
  }
  app.store.actions.hydrate(doc);
  for (const side of ['companion', 'notepad', 'palette', 'recolector', 'orlet'] as const) {
    try {
      const visible = doc[VISIBLE[side]] === true;
      const open = await app.windows.exists(side);
      if (visible && !open) await createSide(app, side, doc, true, 'on config update');
      else if (!visible && open) await app.windows.close(side);
    } catch {
      // A window that cannot be looked up or closed is left as it is.
    }
  }
}

// "mirvane-edit-note" in the main window: open the notes window when none exists, then repeat
// the request for it.
export async function editNote(app: MainApp, log: Logger, payload: { noteId?: string } | null): Promise<void> {
  try {
    if (await app.windows.exists('notepad')) return;
    await app.store.actions.toggleNotepad();
    const noteId = payload?.noteId;
    if (noteId !== undefined && noteId !== null && noteId !== '') {
      setTimeout(() => {
        app.client.events.emit('mirvane-edit-note', { noteId }).catch(() => {});
      }, EDIT_NOTE_REPEAT_MS);
    }
  } catch (e) {
    log.error('Error opening notepad for stikka edit:', e);
  }
}

const SET_ASIDE_TEXTS: Record<string, TextKey> = {
  'config.json': 'files.settingsSetAside',
  'palettes.json': 'files.palettesSetAside',
  'notes.json': 'files.notesSetAside',
};

// "document-set-aside" in the main window: the back end set a damaged file aside, whichever
// window's read or write found it. The dock, which every run has, tells the user once, in the
// shell's message box and the dock's language; a box that cannot be shown is logged.
export async function tellSetAside(app: App, log: Logger, payload: BackEndEvents['document-set-aside'] | null): Promise<void> {
  const key = payload ? SET_ASIDE_TEXTS[payload.file] : undefined;
  if (!payload || !key) return;
  log.warn(`${payload.file} set aside as ${payload.path}`);
  const message = textFor(app.store.get().language, key).replace('{path}', () => payload.path);
  await app.client.shell.dialog.message({ message, kind: 'warning' }).catch((e) => log.warn('Error showing message:', e));
}

// "document-not-saved" and "document-not-read" in the main window: a save or a read of one of
// the files failed, the first of a spell of failures (the back end, which sees every window's
// reads and saves, tells once per spell). The dock tells the user in the shell's message box and
// the settings' language, naming the file and the cause, itself in the language where it is a
// common one (`causeText`); a box that cannot be shown is logged.
export async function tellNotSaved(app: App, log: Logger, payload: BackEndEvents['document-not-saved'] | null, not: 'saved' | 'read' = 'saved'): Promise<void> {
  if (!payload) return;
  const message = failureText(app.store.get().language, payload.file, payload.path, payload.cause, not);
  if (message === undefined) return;
  log.warn(`${payload.file} not ${not} at ${payload.path}:`, payload.cause);
  await app.client.shell.dialog.message({ message, kind: 'error' }).catch((e) => log.warn('Error showing message:', e));
}
