// How a window writes the settings file. The rule: no write of a window takes back a change
// that another window made. Every window's store is a copy of the file taken when it last read
// it, and the other windows go on writing meanwhile; so no write carries that copy. Each reads
// the file afresh and writes it back with only this window's own changes, and the keys its
// action names, put in; every other key goes back as the file holds it. Every kind's store
// writes through here (store.ts), and nothing else calls `save_config`.
//
// This window's changes. A saved field an action sets (`set`) is a change of this window until
// a write has carried it. A change of a list is kept as the edit it is (`edit`: add, remove,
// rename or move a button) and made again on the list the file holds when it is written, so the
// dock's edit and another window's edit of the same list both stay. What a window only takes
// from the file (`adopt`, `take`) is no change of its own. The store always shows the file it
// last read with its own changes still to be written made on top.
//
// A change is written once, by its own write, or not at all:
//   - a write that fails, at its read or at its save, drops the changes it was to carry (logged
//     with the action's text); none is left for a later write to carry, and the store shows again
//     what the file holds for the keys the write was to put in (with this window's later changes
//     made on top), so the window never shows as done what the file lacks;
//   - a change the system refused is taken back (the `Undo` that `set` answers): the field shows
//     its value from before again. One no write has taken yet is simply dropped; one a write has
//     already taken (a debounced save that fired meanwhile) is in the file, or about to be, so
//     the take-back is itself a change of this window, written by the debounced save. Should
//     the write that took the refused value fail, the file never held it and the take-back is
//     dropped with it;
//   - a write whose read of the file fails writes nothing. A missing file is no failed read: a
//     first run writes what the store holds.
// One window's writes run one after another, each reading the file once the one before it has
// written, so no change of this window is carried twice.
//
// Other windows' writes. The back end runs the storage commands one at a time, but a write is a
// read and a save, and another window's save can come between them (two windows saving within
// milliseconds, every window at quitting). So each save carries the read it was built on as its
// `base`: the back end writes only while the file still reads so, and answers SETTINGS_CHANGED
// otherwise; the write then reads the file again and makes its changes on what it finds. It goes
// on as long as each refusal is another window's write that went through (the file reads
// otherwise than the refused save's base), however many windows write at once; WRITE_ATTEMPTS
// refusals in a row with no such write end it, and the change, dropped, is told to the user in
// the shell's message box (`tellDropped`).
//
// The three write paths:
//   (a) saveConfig, debounced 300 ms: every change of this window still to be written. The
//       dock's is not announced (it writes on every slider step), the other windows' are
//       ("config-updated"), as their other writes are. `flushSave` runs a waiting one at once
//       and waits for every write of this window under way.
//   (b) patch: the keys the action names (values, or a function of the copy just read;
//       null: nothing to write), then "config-updated". merge: every change of this window
//       and the action's overrides, then "config-updated".
//   (c) savePosition: the dock's place, at once, not announced.
// After a write the store takes the document written, its changes still to come made on top.
//
// Runs on the window's script thread. No write throws: a failure is logged with its action's
// text and answered as false.

import type { Client } from '../client';
import { SETTINGS_CHANGED } from '../client/commands';
import type { AppConfig, ConfigDocument } from '../client/records';
import type { Logger } from '../logger';
import { textFor } from '../texts/lookup';
import { sameJson } from '../pagehost/merge';
import { SAVED_KEYS, buildConfigDocument, diskCopy, hydrateFields } from './configDocument';
import type { StoreState } from './state';

export const SAVE_DEBOUNCE_MS = 300;
// Refusals in a row of one write after which its read still finds the file as the refused save's
// base: no other window's write explains them, so the write ends there instead of going round for
// ever. A refusal after which the file reads otherwise is another window's write gone through and
// is tried again without counting.
export const WRITE_ATTEMPTS = 10;

export type SavedKey = (typeof SAVED_KEYS)[number];
const SAVED = new Set<string>(SAVED_KEYS);
const isSaved = (key: string): key is SavedKey => SAVED.has(key);

// Puts fields back as they were before the `set` that answered it, and drops that change.
export type Undo = () => void;

// The keys an action writes: values, or a function of the copy just read (none when there is no
// file yet) that answers them, or null when there is nothing to write.
export type PatchKeys = Partial<AppConfig> | ((disk: ConfigDocument | undefined) => Partial<AppConfig> | null);

export interface WritesDeps {
  client: Client;
  log: Logger;
  get(): StoreState;
  // Sets fields of the store and tells its views.
  show(fields: Partial<StoreState>): void;
  // The root element's class `light` follows the theme.
  showTheme(theme: string): void;
  // Whether the debounced save tells the other windows ("config-updated").
  announceSaves: boolean;
}

type Edit = { made: (value: unknown) => unknown };

// A saved key this window changed: its value as the file had it before (`base`) and the edits
// made on it since, oldest first.
interface Change {
  base: unknown;
  edits: Edit[];
}

export function settingsWrites(deps: WritesDeps) {
  const { client, log } = deps;
  const cmd = client.commands;
  const changes = new Map<SavedKey, Change>();
  // Edits a write has put in a document it is saving or has saved.
  const sent = new WeakSet<Edit>();
  // A sent edit that was taken back, and the edit that puts the value from before back.
  const backOf = new WeakMap<Edit, [SavedKey, Edit]>();
  let saveTimer: ReturnType<typeof setTimeout> | undefined;
  let queue: Promise<unknown> = Promise.resolve();

  const madeOn = (edits: readonly Edit[], value: unknown) => edits.reduce((v, e) => e.made(v), value);

  // ---- this window's changes ----
  function record(key: SavedKey, edit: Edit): void {
    let change = changes.get(key);
    if (!change) changes.set(key, (change = { base: deps.get()[key], edits: [] }));
    change.edits.push(edit);
  }

  function undo(made: [SavedKey, Edit][], before: Partial<Record<SavedKey, unknown>>): void {
    const back: Record<string, unknown> = {};
    let writeBack = false;
    for (const [key, edit] of made) {
      const change = changes.get(key);
      if (change) change.edits = change.edits.filter((e) => e !== edit);
      if (change && change.edits.length === 0) changes.delete(key);
      if (changes.has(key)) {
        // Later changes of the key stand, and are written over whatever the file holds.
        back[key] = madeOn(change!.edits, change!.base);
        continue;
      }
      back[key] = before[key];
      if (!sent.has(edit)) continue;
      const value = before[key];
      const restore: Edit = { made: () => value };
      record(key, restore);
      backOf.set(edit, [key, restore]);
      writeBack = true;
    }
    deps.show(back as Partial<StoreState>);
    if (writeBack) saveConfig();
  }

  // The write that carried these edits saved nothing: a take-back of one of them has nothing
  // to put back.
  function unsent(carried: Carried): void {
    for (const edits of carried.values()) {
      for (const edit of edits) {
        sent.delete(edit);
        const restore = backOf.get(edit);
        if (!restore) continue;
        backOf.delete(edit);
        const [key, r] = restore;
        const change = changes.get(key);
        if (!change) continue;
        change.edits = change.edits.filter((e) => e !== r);
        if (change.edits.length === 0) changes.delete(key);
      }
    }
  }

  // Sets fields; those of the settings document count as changes of this window.
  function set(fields: Partial<StoreState>): Undo {
    const made: [SavedKey, Edit][] = [];
    const before: Partial<Record<SavedKey, unknown>> = {};
    const state = deps.get();
    for (const [key, value] of Object.entries(fields)) {
      if (!isSaved(key)) continue;
      before[key] = state[key];
      const edit: Edit = { made: () => value };
      record(key, edit);
      made.push([key, edit]);
    }
    deps.show(fields);
    return () => undo(made, before);
  }

  // A change of one saved field made as an edit of its value, so it can be made again on the
  // value the file holds when it is written.
  function edit<K extends SavedKey>(key: K, change: (value: StoreState[K]) => StoreState[K]): Undo {
    const before = deps.get()[key];
    const e: Edit = { made: (v) => change(v as StoreState[K]) };
    record(key, e);
    deps.show({ [key]: change(before) } as Partial<StoreState>);
    return () => undo([[key, e]], { [key]: before });
  }

  // Fields as the file holds them: shown, with this window's changes still to come made on top.
  function take(fields: Partial<StoreState>): void {
    const next: Record<string, unknown> = { ...fields };
    for (const [key, value] of Object.entries(fields)) {
      const change = isSaved(key) ? changes.get(key) : undefined;
      if (!change) continue;
      change.base = value;
      next[key] = madeOn(change.edits, value);
    }
    deps.show(next as Partial<StoreState>);
  }

  // The file's document (a `load_config` reply or what was just written): every saved key.
  function adopt(doc: ConfigDocument): void {
    const fields = hydrateFields(doc);
    const saved: Record<string, unknown> = {};
    for (const key of SAVED_KEYS) saved[key] = fields[key];
    take(saved as Partial<StoreState>);
    deps.showTheme(deps.get().theme);
  }

  // A whole document this window has written as its own: no change of it is left to write.
  function settle(doc: AppConfig): void {
    changes.clear();
    adopt(doc);
  }

  // The store's values of those of `keys` this window has changed.
  function own(keys: readonly SavedKey[]): Partial<AppConfig> {
    const state = deps.get();
    const out: Record<string, unknown> = {};
    for (const key of keys) if (changes.has(key)) out[key] = state[key];
    return out as Partial<AppConfig>;
  }

  // ---- one write ----
  interface Write {
    // The action's keys, put over the copy read.
    keys?: PatchKeys;
    // Which of this window's changes go along: all of them, or those of the named keys whose
    // value the action names.
    carry: 'all' | 'named';
    announce: boolean;
    warnText: string;
  }

  // The changes a write carries, as they stand when it builds its document.
  type Carried = Map<SavedKey, Edit[]>;

  function drop(carried: Carried): void {
    for (const [key, edits] of carried) {
      const change = changes.get(key);
      if (!change) continue;
      change.edits = change.edits.filter((e) => !edits.includes(e));
      if (change.edits.length === 0) changes.delete(key);
    }
  }

  function carriedBy(w: Write, named: Partial<AppConfig>): Carried {
    const state = deps.get() as unknown as Record<string, unknown>;
    const carried: Carried = new Map();
    for (const [key, change] of changes) {
      const take = w.carry === 'all' || (key in named && Object.is((named as Record<string, unknown>)[key], state[key]));
      if (take) carried.set(key, [...change.edits]);
    }
    return carried;
  }

  // What the window shows again after a failed write, for the saved keys it was to put in: the
  // file's value as the write last read it, or with no document read (the read failed, or a
  // first run) the value from before this window's changes.
  function takenBack(carried: Carried, named: readonly string[], fromFile: Record<string, unknown> | undefined) {
    const out: Record<string, unknown> = {};
    for (const key of new Set<string>([...carried.keys(), ...named])) {
      if (!isSaved(key)) continue;
      if (fromFile) out[key] = fromFile[key];
      else if (changes.has(key)) out[key] = changes.get(key)!.base;
    }
    return out as Partial<StoreState>;
  }

  // Resolves with whether the write was done (true also when there was nothing to write); a
  // failure is logged with the write's text and never thrown.
  function write(w: Write): Promise<boolean> {
    const job = queue.then(async () => {
      if (w.carry === 'all' && !w.keys && changes.size === 0) return true;
      if (w.carry === 'named' && w.keys && typeof w.keys !== 'function' && Object.keys(w.keys).length === 0) return true;
      let carried: Carried = new Map();
      let named: readonly string[] = w.keys && typeof w.keys !== 'function' ? Object.keys(w.keys) : [];
      let fromFile: Record<string, unknown> | undefined;
      let refusedOn: unknown;
      let quiet = 0;
      try {
        for (;;) {
          let reply: ConfigDocument;
          try {
            reply = await cmd.load_config();
          } catch (e) {
            // Nothing is written; the changes this write was to carry are dropped.
            if (carried.size === 0) {
              if (w.carry === 'all') carried = carriedBy(w, {});
              else if (w.keys && typeof w.keys !== 'function') carried = carriedBy(w, w.keys);
            }
            throw e;
          }
          // The reply as it came, for the back end to hold the file against.
          const read = structuredClone(reply);
          if (refusedOn !== undefined) {
            quiet = sameJson(read, refusedOn) ? quiet + 1 : 0;
            if (quiet >= WRITE_ATTEMPTS) throw SETTINGS_CHANGED;
          }
          const disk = diskCopy(reply);
          const keys = typeof w.keys === 'function' ? w.keys(disk) : (w.keys ?? {});
          if (keys === null) {
            unsent(carried);
            return true;
          }
          named = Object.keys(keys);
          carried = carriedBy(w, keys);
          for (const edits of carried.values()) for (const e of edits) sent.add(e);
          // With no file yet there is nothing another window could have written: what this store
          // saves, its changes already made in it.
          const base = disk ?? buildConfigDocument(deps.get());
          fromFile = disk ? (hydrateFields(disk) as unknown as Record<string, unknown>) : undefined;
          const out: Record<string, unknown> = { ...base, ...keys };
          const state = deps.get() as unknown as Record<string, unknown>;
          // A key the action names stands as named; the other changes are made on the file's value.
          for (const [key, edits] of carried) {
            if (!(key in keys)) out[key] = fromFile ? madeOn(edits, fromFile[key]) : state[key];
          }
          const config = out as unknown as AppConfig;
          try {
            await cmd.save_config({ config, base: read });
          } catch (e) {
            // Another window wrote the file since this write read it: nothing was saved, and the
            // write is made again on what the file holds now.
            if (e !== SETTINGS_CHANGED) throw e;
            unsent(carried);
            refusedOn = read;
            continue;
          }
          drop(carried);
          carried = new Map();
          adopt(config);
          if (w.announce) await client.events.emit('config-updated');
          return true;
        }
      } catch (e) {
        // The file does not hold the change: the window shows what it holds instead, with this
        // window's changes that were not part of this write still made on top.
        const shown = takenBack(carried, named, fromFile);
        unsent(carried);
        drop(carried);
        take(shown);
        deps.showTheme(deps.get().theme);
        log.warn(w.warnText, e);
        // The back end tells of a failed read or save; a change dropped here, of this.
        if (e === SETTINGS_CHANGED) await tellDropped();
        return false;
      }
    });
    queue = job;
    return job;
  }

  // In the user's language as a whole: the back end's refusal is an English text of its own, and
  // no disk or path is at fault that the failed-save text would name.
  async function tellDropped(): Promise<void> {
    const message = textFor(deps.get().language, 'files.settingsDropped');
    await client.shell.dialog.message({ message, kind: 'error' }).catch((e) => log.warn('Error showing message:', e));
  }

  // ---- the three paths ----
  function runSave(): Promise<boolean> {
    return write({ carry: 'all', announce: deps.announceSaves, warnText: '⚠️ No se pudo guardar configuración:' });
  }

  function saveConfig(): void {
    if (saveTimer !== undefined) clearTimeout(saveTimer);
    saveTimer = setTimeout(() => {
      saveTimer = undefined;
      void runSave();
    }, SAVE_DEBOUNCE_MS);
  }

  async function flushSave(): Promise<void> {
    if (saveTimer !== undefined) {
      clearTimeout(saveTimer);
      saveTimer = undefined;
      void runSave();
    }
    await queue;
  }

  const patch = (keys: PatchKeys, warnText: string) => write({ keys, carry: 'named', announce: true, warnText });

  const merge = (overrides: Partial<AppConfig>, warnText: string) =>
    write({ keys: overrides, carry: 'all', announce: true, warnText });

  function savePosition(): void {
    void write({ keys: { position: deps.get().position }, carry: 'named', announce: false, warnText: '⚠️ No se pudo guardar posición:' });
  }

  // Reads the file and takes it; false (logged with `warnText`) when it cannot be read. A
  // missing file changes nothing.
  async function refresh(warnText: string): Promise<boolean> {
    try {
      const disk = diskCopy(await cmd.load_config());
      if (disk) adopt(disk);
      return true;
    } catch (e) {
      log.warn(warnText, e);
      return false;
    }
  }

  return { set, edit, take, adopt, settle, own, saveConfig, flushSave, patch, merge, savePosition, refresh };
}

export type SettingsWrites = ReturnType<typeof settingsWrites>;
