// The window's store: its fields (state.ts), a subscription for views, and the core every action
// works through. One store per page, made in main.tsx (tests make fresh ones); nothing here lives
// at module level.
//
// Writing the settings file is writes.ts's: the debounced save, the read-modify-write (patch and
// merge) and the dock's position save all go through it, and none of them takes back a change
// another window made. The core hands its operations to the actions; `set` counts the saved
// fields it sets as this window's changes (and answers how to take one back), `edit` changes a
// list as an edit made again on the file's list when written, and `hydrate`, `adopt` and
// `refresh` take what the file holds without counting it as a change.
//
// Failures are logged to the console with the action's fixed text and the error; the user hears
// of a failed save from the dock, which the back end tells (root/startup.ts). A change whose write
// failed is dropped, not left for a later write, and the field shows again what the file holds.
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
import { hydrateFields } from './configDocument';
import { initialState, type StoreState } from './state';
import { settingsWrites, type PatchKeys, type SavedKey, type Undo } from './writes';

export { SAVE_DEBOUNCE_MS } from './writes';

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
  // Whether the debounced save tells the other windows (root/kinds.ts): 'announced' when absent.
  writes?: StoreWrites;
}

export type StoreWrites = 'announced' | 'quiet';

export interface StoreCore {
  get(): StoreState;
  // Sets fields; the saved ones count as changes of this window, to be written by its next
  // write that carries them. The answer takes the change back (a refused or failed one).
  set(patch: Partial<StoreState>): Undo;
  // Changes a saved field as an edit of its value, made again on the file's value when written.
  edit<K extends SavedKey>(key: K, change: (value: StoreState[K]) => StoreState[K]): Undo;
  deps: StoreDeps;
  saveConfig(): void;
  flushSave(): Promise<void>;
  // Write path (b): the named keys, or every change of this window and the overrides; true once
  // written (or when there was nothing to write), false when it failed (logged with `warnText`).
  patch(keys: PatchKeys, warnText: string): Promise<boolean>;
  merge(overrides: Partial<AppConfig>, warnText: string): Promise<boolean>;
  // The store's values of those of `keys` this window has changed and not yet written.
  own(keys: readonly SavedKey[]): Partial<AppConfig>;
  // The store takes the values of `doc` (a copy of the file) for every saved key, with this
  // window's changes still to be written made on top.
  adopt(doc: ConfigDocument): void;
  // Fields as read from the file, not changes of this window.
  take(fields: Partial<StoreState>): void;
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
  // Takes a document read from the file (nothing for none), this window's changes still to be
  // written kept over it.
  hydrate(doc?: ConfigDocument | null): void;
  saveConfig(): void;
  savePosition(): void;
  exitApp(): Promise<void>;
  closeOwnWindow(): Promise<void>;
}

export interface Store<A = unknown> {
  get(): StoreState;
  // As the core's `set`: the saved fields it sets are changes of this window.
  set(patch: Partial<StoreState>): void;
  // Fields as read from the file, not changes of this window (a view following the file).
  take(fields: Partial<StoreState>): void;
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

// Two sets that name the same action are a programming error and throw.
export function createStore<const Sets extends readonly ActionSet[]>(deps: StoreDeps, ...sets: Sets): Store<ActionsOf<Sets>> {
  const { client, log } = deps;
  let state = initialState();
  const subscribers = new Set<() => void>();

  const get = () => state;
  const show = (patch: Partial<StoreState>) => {
    state = { ...state, ...patch };
    for (const fn of [...subscribers]) fn();
  };
  const subscribe = (fn: () => void) => {
    subscribers.add(fn);
    return () => void subscribers.delete(fn);
  };
  const showTheme = (theme: string) => deps.root?.classList.toggle('light', theme === 'light');

  const w = settingsWrites({ client, log, get, show, showTheme, announceSaves: deps.writes !== 'quiet' });

  const core: StoreCore = {
    get, set: w.set, edit: w.edit, deps, saveConfig: w.saveConfig, flushSave: w.flushSave, patch: w.patch,
    merge: w.merge, own: w.own, adopt: w.adopt, take: w.take, refresh: w.refresh, settle: w.settle, showTheme,
  };

  const coreActions: CoreActions = {
    hydrate(doc?: ConfigDocument | null) {
      if (!doc) return;
      w.take(hydrateFields(doc));
      showTheme(state.theme);
    },
    saveConfig: w.saveConfig,
    savePosition: w.savePosition,
    // `exit_app` ends the process without saving: a save still waiting is written first, and the
    // shell keeps the window's last picture for the next start.
    async exitApp() {
      await w.flushSave();
      await deps.client.shell.windows.frameSettled().catch(() => {});
      client.commands.exit_app().catch((e) => log.error('Error exiting app:', e));
    },
    // A view closing its own window: a save still waiting is written first.
    async closeOwnWindow() {
      await w.flushSave();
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

  return { get, set: (patch) => void w.set(patch), take: w.take, subscribe, flushSave: w.flushSave, actions: actions as CoreActions & ActionsOf<Sets>, composes };
}
