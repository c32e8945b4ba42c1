// How views reach the page's client, store, window manager and console, and read store fields.
// `AppContext` is provided once by the root view; `useStoreValue` redraws the calling view when
// the selected value changes (compared with Object.is). Using the hooks outside a provider is a
// programming error and throws.

import { createContext } from 'preact';
import { useContext, useEffect, useReducer, useRef } from 'preact/hooks';
import type { Client } from '../client';
import type { Logger } from '../logger';
import type { WindowManager } from '../windows/manager';
import type { Store } from './store';
import type { StoreState } from './state';

export interface App {
  client: Client;
  store: Store;
  windows: WindowManager;
  // The window's developer console (a recorder in tests).
  log: Logger;
}

export const AppContext = createContext<App | null>(null);

export function useApp(): App {
  const app = useContext(AppContext);
  if (!app) throw new Error('useApp needs an <AppContext.Provider> around the view');
  return app;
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
