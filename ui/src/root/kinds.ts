// Which view a window shows, decided once from its label (or, when the shell's label cannot be
// read, from the page's `window` query parameter), how each kind loads and writes its settings,
// and which action sets its store composes. Pure; never fails: anything unknown is the dock,
// "main". Every kind's window must be one the permission set grants (root/contract.test.ts).

import { buttonListActions } from '../shared/actions/buttons';
import { settingsActions } from '../shared/actions/settings';
import { sideWindowActions } from '../shared/actions/sideWindows';
import { updateActions } from '../shared/actions/update';
import {
  createStore,
  type ActionSet,
  type ActionsOf,
  type Store,
  type StoreDeps,
  type StoreWrites,
} from '../shared/store/store';
import { cajonActions } from '../cajon/cajonActions';
import { companionActions } from '../companion/companionActions';
import { characterActions } from '../configurator/companion/characters';
import { configuratorActions } from '../configurator/configuratorActions';
import { dockActions } from '../dock/dockActions';
import { contextMenuActions } from '../dock/menuChoices';
import { notepadActions } from '../notepad/notepadActions';
import { paletteActions } from '../palette/paletteActions';

export const WINDOW_KINDS = [
  'main', 'configurator', 'companion', 'contextmenu', 'notepad', 'stikka', 'cajon', 'palette',
  'recolector', 'orlet',
] as const;

export type WindowKind = (typeof WINDOW_KINDS)[number];

// restore: the main window's start-up restore; before: load and hydrate, then show the view;
// background: show the view at once and hydrate when the load ends; none: no load.
export type Loading = 'restore' | 'before' | 'background' | 'none';

// main: a full-window main element placed relatively; rounded: a full-window box with 12 px
// rounded corners that hides its overflow; plain: a full-window box.
export type Box = 'main' | 'rounded' | 'plain';

export const KIND_LOADING: Record<WindowKind, { loading: Loading; box: Box }> = {
  main: { loading: 'restore', box: 'main' },
  configurator: { loading: 'background', box: 'rounded' },
  companion: { loading: 'before', box: 'plain' },
  contextmenu: { loading: 'none', box: 'rounded' },
  notepad: { loading: 'before', box: 'plain' },
  stikka: { loading: 'none', box: 'plain' },
  cajon: { loading: 'background', box: 'plain' },
  palette: { loading: 'before', box: 'plain' },
  recolector: { loading: 'before', box: 'plain' },
  orlet: { loading: 'before', box: 'plain' },
};

// What a kind's debounced save does besides writing (store.ts, writes.ts). Every kind's writes
// carry only that window's own changes over a fresh copy of the file, so none takes back what
// another window changed, whatever its store holds. The dock's debounced save is quiet: it writes
// on every slider step and drag, and no other window needs to hear of it. The other kinds'
// announce themselves ("config-updated") as their other writes do.
export function storeWrites(kind: WindowKind): StoreWrites {
  return kind === 'main' ? 'quiet' : 'announced';
}

// The action sets each kind's store offers its views (store.ts): what the views of the kind call
// through `store.actions`. The context menu's window calls none: its choices go to the dock.
export const KIND_ACTIONS = {
  main: [updateActions, settingsActions, buttonListActions, sideWindowActions, dockActions, contextMenuActions],
  configurator: [updateActions, settingsActions, configuratorActions, characterActions],
  companion: [companionActions],
  contextmenu: [],
  notepad: [notepadActions],
  stikka: [notepadActions],
  cajon: [sideWindowActions, cajonActions],
  palette: [paletteActions],
  recolector: [paletteActions],
  orlet: [paletteActions],
} as const satisfies Record<WindowKind, readonly ActionSet[]>;

export type KindActions<K extends WindowKind> = ActionsOf<(typeof KIND_ACTIONS)[K]>;

// The store of a window of `kind`: its writes and its action sets as the tables say.
export function kindStore<K extends WindowKind>(kind: K, deps: Omit<StoreDeps, 'writes'>): Store<KindActions<K>> {
  return createStore({ ...deps, writes: storeWrites(kind) }, ...KIND_ACTIONS[kind]);
}

const NAMED = new Set<string>(WINDOW_KINDS.filter((k) => k !== 'main' && k !== 'stikka'));

export function windowKind(label: string | undefined, query: URLSearchParams): WindowKind {
  if (label !== undefined) {
    if (NAMED.has(label)) return label as WindowKind;
    return label.startsWith('stikka') ? 'stikka' : 'main';
  }
  const fromQuery = query.get('window') ?? '';
  return NAMED.has(fromQuery) || fromQuery === 'stikka' ? (fromQuery as WindowKind) : 'main';
}
