// How views reach the page's client, store, window manager and console, and read store fields.
// `AppContext` is provided once by the root view; `useApp(...sets)` names the action sets the
// view calls and types `store.actions` with them; `useStoreValue` redraws the calling view when
// the selected value changes (compared with Object.is). Using the hooks outside a provider, or
// naming a set the window's kind does not compose (root/kinds.ts), is a programming error and
// throws.

import { createContext } from 'preact';
import { useContext, useEffect, useReducer, useRef } from 'preact/hooks';
import type { Client } from '../client';
import type { Logger } from '../logger';
import type { WindowManager } from '../windows/manager';
import type { ActionSet, ActionsOf, Store } from './store';
import type { StoreState } from './state';

export interface App<A = unknown> {
  client: Client;
  store: Store<A>;
  windows: WindowManager;
  // The window's developer console (a recorder in tests).
  log: Logger;
}

export const AppContext = createContext<App | null>(null);

// An App whose store offers the actions of `sets` (checked against the store).
export function appWith<const Sets extends readonly ActionSet[]>(app: App, ...sets: Sets): App<ActionsOf<Sets>> {
  for (const set of sets) {
    if (!app.store.composes(set)) {
      throw new Error(`this window's store lacks ${Object.keys(set).join(', ')}: its kind must compose them (root/kinds.ts)`);
    }
  }
  return app as App<ActionsOf<Sets>>;
}

export function useApp<const Sets extends readonly ActionSet[]>(...sets: Sets): App<ActionsOf<Sets>> {
  const app = useContext(AppContext);
  if (!app) throw new Error('useApp needs an <AppContext.Provider> around the view');
  return appWith(app, ...sets);
}

export function useStoreValue<T>(select: (s: StoreState) => T): T {
  const { store } = useApp();
  const [, redraw] = useReducer((n: number) => n + 1, 0);
  const current = select(store.get());
  const last = useRef(current);
  last.current = current;
  const selector = useRef(select);
  selector.current = select;
  useEffect(
    () =>
      store.subscribe(() => {
        if (!Object.is(selector.current(store.get()), last.current)) redraw(0);
      }),
    [store],
  );
  return current;
}
