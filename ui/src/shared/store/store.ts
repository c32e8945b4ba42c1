// The window's store: its fields (state.ts), a subscription for views, and the core every action
// works through: the settings document's write paths. One store per page, made in main.tsx
// (tests make fresh ones); nothing here lives at module level.
//
// The three write paths:
//   (a) saveConfig: debounced 300 ms; when the timer fires, a fresh disk copy merged with the
//       store (buildConfigDocument); no event.
//   (b) patch / merge: load, replace the named keys of the disk copy (patch) or merge the store
//       and overrides into it (merge), save, then emit "config-updated"; any failure stops the
//       remaining steps and is logged with the action's text.
//   (c) savePosition: every key from the store with `version` 1, saved at once, no event.
// `flushSave` runs a waiting debounced save now and waits for a running one: the reconciliation
// calls it before it hydrates, and closing or quitting calls it first, so no change made in the
// last 300 ms is lost.
//
// What a write carries (`StoreDeps.writes`). The dock's store follows the settings file (it
// hydrates on every "config-updated"), so its writes carry its whole copy as above ('whole').
// The settings window's store is a copy taken when its page loaded, and the dock goes on editing
// while it is open ('changes'): there `set` counts the saved keys it sets as this window's
// changes, every write takes the file's values for all other keys (and the store takes them
// too), and a key counts as changed until a write has stored the value the store holds. So no
// write of such a window takes back a change another window made. Its debounced save writes
// nothing when nothing changed and announces what it wrote ("config-updated"), as the other
// paths do.
//
// Failures are never shown: each is logged to the console with the action's fixed text and the
// error, and the fields the action set stay set.
//
// Actions. Beyond the core's own (hydrate, the saves, closing the window and quitting), what a
// window does to its settings are action sets: objects of named functions whose first parameter
// is the core, kept beside the view that uses them (dock/, configurator/, ...) or in
// shared/actions/ when several window kinds do. `createStore(deps, ...sets)` binds the sets a
// window kind composes (the kind table, root/kinds.ts) into `store.actions`; an action that
// needs another one calls it by import, with the same core. State an action set keeps between
// calls (a throttle, a window's handshake) lives in a `perStore` slot, one per store.

import type { Client } from '../client';
import type { AppConfig, ConfigDocument } from '../client/records';
import type { Logger } from '../logger';
import type { WindowManager } from '../windows/manager';
import { SAVED_KEYS, buildConfigDocument, diskCopy, hydrateFields } from './configDocument';
import { initialState, type StoreState } from './state';

export const SAVE_DEBOUNCE_MS = 300;

export interface RootClass {
  classList: { toggle(name: string, force?: boolean): unknown };
}

export interface StoreDeps {
  client: Client;
  windows: WindowManager;
  log: Logger;
  // The document's root element, whose class `light` follows the theme; none in a test.
  root?: RootClass | null;
  // The update document's address (a build setting).
  updateUrl: string;
  // What a write carries besides its own keys (see the top): 'whole' when absent.
  writes?: StoreWrites;
}

export type StoreWrites = 'whole' | 'changes';

export interface StoreCore {
  get(): StoreState;
  set(patch: Partial<StoreState>): void;
  deps: StoreDeps;
  saveConfig(): void;
  flushSave(): Promise<void>;
  patch(keys: Partial<AppConfig> | ((disk: ConfigDocument | undefined) => Partial<AppConfig>), warnText: string): Promise<boolean>;
  merge(overrides: Partial<AppConfig>, warnText: string): Promise<boolean>;
  // The store takes the values of `doc` (a copy of the file) for every saved key this window
  // has not changed.
  adopt(doc: ConfigDocument): void;
  // Reads the file and adopts it; false (logged with `warnText`) when it cannot be read. A
  // missing file changes nothing.
  refresh(warnText: string): Promise<boolean>;
  // The store takes a whole document this window has just written: every saved key, none of
  // them counted as changed any more.
  settle(doc: AppConfig): void;
  // The root element's class `light` follows `theme`.
  showTheme(theme: string): void;
}

// An action: a named function over the core. A set binds into `store.actions` under its names.
export type StoreAction = (core: StoreCore, ...args: never[]) => unknown;
export type ActionSet = Readonly<Record<string, StoreAction>>;

type Bound<S> = {
  [K in keyof S]: S[K] extends (core: StoreCore, ...args: infer P) => infer R ? (...args: P) => R : never;
};
type Joined<U> = (U extends unknown ? (x: U) => void : never) extends (x: infer I) => void ? I : never;

// The actions a store made with `Sets` offers besides the core's.
export type ActionsOf<Sets extends readonly ActionSet[]> = [Sets[number]] extends [never]
  ? unknown
  : Bound<Joined<Sets[number]>>;

export interface CoreActions {
  // Takes a document read from the file (nothing for none); a 'changes' store keeps its own
  // changes over it.
  hydrate(doc?: ConfigDocument | null): void;
  saveConfig(): void;
  savePosition(): void;
  exitApp(): Promise<void>;
  closeOwnWindow(): Promise<void>;
}

export interface Store<A = unknown> {
  get(): StoreState;
  set(patch: Partial<StoreState>): void;
  subscribe(fn: () => void): () => void;
  flushSave(): Promise<void>;
  actions: CoreActions & A;
  // Whether every action of `set` is bound in this store (a spy put over one still counts).
  composes(set: ActionSet): boolean;
}

// One value per store for an action set's own state, made at its first use.
export function perStore<T>(make: () => T): (core: StoreCore) => T {
  const values = new WeakMap<StoreCore, T>();
  return (core) => {
    let value = values.get(core);
    if (value === undefined) values.set(core, (value = make()));
    return value;
  };
}

type SavedKey = (typeof SAVED_KEYS)[number];
const SAVED = new Set<string>(SAVED_KEYS);

// Two sets that name the same action are a programming error and throw.
export function createStore<const Sets extends readonly ActionSet[]>(deps: StoreDeps, ...sets: Sets): Store<ActionsOf<Sets>> {
  const { client, log } = deps;
  const cmd = client.commands;
  let state = initialState();
  const subscribers = new Set<() => void>();
  let saveTimer: ReturnType<typeof setTimeout> | undefined;
  let running: Promise<void> | undefined;
  const ownChangesOnly = deps.writes === 'changes';
  // The saved keys this window changed that no write has stored yet ('changes' only).
  const changed = new Set<SavedKey>();

  const get = () => state;
  const apply = (patch: Partial<StoreState>) => {
    state = { ...state, ...patch };
    for (const fn of [...subscribers]) fn();
  };
  const set = (patch: Partial<StoreState>) => {
    if (ownChangesOnly) for (const key of Object.keys(patch)) if (SAVED.has(key)) changed.add(key as SavedKey);
    apply(patch);
  };
  const subscribe = (fn: () => void) => {
    subscribers.add(fn);
    return () => void subscribers.delete(fn);
  };
  const applyThemeClass = (theme: string) => deps.root?.classList.toggle('light', theme === 'light');

  // ---- what this window changed ----
  // The file's values for the saved keys this window has not changed.
  function adopt(doc: ConfigDocument): void {
    const fields = hydrateFields(doc);
    const next: Record<string, unknown> = {};
    for (const key of SAVED_KEYS) if (!changed.has(key)) next[key] = fields[key];
    apply(next as Partial<StoreState>);
    applyThemeClass(state.theme);
  }

  function settle(doc: AppConfig): void {
    changed.clear();
    adopt(doc);
  }

  // The document a 'changes' write stores over the disk copy: the disk's values, this window's
  // changed keys, then the overrides. With no file yet, what this store saves.
  function ownDocument(disk: ConfigDocument | undefined, overrides: Partial<AppConfig> = {}): AppConfig {
    if (!disk) return buildConfigDocument(state, undefined, overrides);
    const out: Record<string, unknown> = { ...disk };
    for (const key of changed) out[key] = state[key];
    for (const [key, value] of Object.entries(overrides)) if (SAVED.has(key)) out[key] = value;
    return out as unknown as AppConfig;
  }

  // A change counts as stored once the file holds the value the store still has.
  function stored(doc: AppConfig): void {
    for (const key of [...changed]) if (Object.is(state[key], doc[key])) changed.delete(key);
  }

  // ---- write path (a) ----
  function runSave(): Promise<void> {
    const job = (async () => {
      let disk: ConfigDocument | undefined;
      try {
        disk = diskCopy(await cmd.load_config());
      } catch {
        disk = undefined;
      }
      try {
        if (!ownChangesOnly) {
          await cmd.save_config({ config: buildConfigDocument(state, disk) });
          return;
        }
        if (disk) adopt(disk);
        if (disk && changed.size === 0) return;
        const config = ownDocument(disk);
        await cmd.save_config({ config });
        stored(config);
        await client.events.emit('config-updated');
      } catch (e) {
        log.warn('⚠️ No se pudo guardar configuración:', e);
      }
    })();
    // The job catches its own failures, so it always settles.
    running = job;
    void job.then(() => {
      if (running === job) running = undefined;
    });
    return job;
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
      await runSave();
    } else if (running) {
      await running;
    }
  }

  // ---- write path (b) ----
  async function readModifyWrite(build: (reply: ConfigDocument) => AppConfig, warnText: string) {
    try {
      const reply = await cmd.load_config();
      const disk = diskCopy(reply);
      if (ownChangesOnly && disk) adopt(disk);
      const config = build(reply);
      await cmd.save_config({ config });
      if (ownChangesOnly) stored(config);
      await client.events.emit('config-updated');
      return true;
    } catch (e) {
      log.warn(warnText, e);
      return false;
    }
  }

  const patch: StoreCore['patch'] = (keys, warnText) =>
    readModifyWrite((reply) => {
      const disk = diskCopy(reply);
      // With no settings file yet there is no copy to patch: start from what this store saves.
      const base = disk ? (disk as AppConfig) : buildConfigDocument(state);
      return { ...base, ...(typeof keys === 'function' ? keys(disk) : keys) };
    }, warnText);

  const merge: StoreCore['merge'] = (overrides, warnText) =>
    readModifyWrite(
      (reply) => (ownChangesOnly ? ownDocument(diskCopy(reply), overrides) : buildConfigDocument(state, diskCopy(reply), overrides)),
      warnText,
    );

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

  const core: StoreCore = { get, set, deps, saveConfig, flushSave, patch, merge, adopt, refresh, settle, showTheme: applyThemeClass };

  const coreActions: CoreActions = {
    hydrate(doc?: ConfigDocument | null) {
      if (!doc) return;
      if (ownChangesOnly) return adopt(doc);
      set(hydrateFields(doc));
      applyThemeClass(typeof doc.theme === 'string' ? doc.theme : '');
    },
    saveConfig,
    savePosition() {
      const doc = buildConfigDocument(state, undefined, { version: 1 });
      cmd.save_config({ config: doc }).catch((e) => log.warn('⚠️ No se pudo guardar posición:', e));
    },
    // `exit_app` ends the process without saving: a save still waiting is written first, and the
    // shell keeps the window's last picture for the next start.
    async exitApp() {
      await flushSave();
      await deps.client.shell.windows.frameSettled().catch(() => {});
      cmd.exit_app().catch((e) => log.error('Error exiting app:', e));
    },
    // A view closing its own window: a save still waiting is written first.
    async closeOwnWindow() {
      await flushSave();
      await deps.windows.close();
    },
  };

  const actions: Record<string, unknown> = { ...coreActions };
  const bound = new Map<string, StoreAction>();
  for (const actionSet of sets) {
    for (const [name, action] of Object.entries(actionSet)) {
      if (name in actions) throw new Error(`two actions named "${name}" in one store`);
      bound.set(name, action);
      actions[name] = (...args: never[]) => action(core, ...args);
    }
  }
  const composes = (actionSet: ActionSet) => Object.entries(actionSet).every(([name, action]) => bound.get(name) === action);

  return { get, set, subscribe, flushSave, actions: actions as CoreActions & ActionsOf<Sets>, composes };
}
