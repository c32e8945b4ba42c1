// The only module that touches the shell's bridge. Every other part of the front end calls
// `invoke` and `listen` from here.
//
// Contract with the shell (src/shell/bridge_script.*: the user script injected at document start
// into top frames of the app origin defines it, read-only, before any page script runs):
//
//   window.__MIRVANE__ = {
//     label: string,                                   // the calling window's label
//     invoke(cmd: string, args?: object): Promise<unknown>,
//         // resolves with the command's JSON value; rejects with its error text (a string)
//     listen(event: string, fn: (e: { event: string, payload: unknown }) => void): Promise<number>,
//         // resolves with a listener id once registered
//     unlisten(id: number): Promise<void>,
//     emit(event, payload): Promise, emitTo(label, event, payload): Promise,
//   }
//
// The invoke key lives inside the shell's script and never appears here. Frames of other
// origins get no bridge at all.

export interface BridgeEvent<T = unknown> {
  event: string;
  payload: T;
}

export type Unlisten = () => void;

interface ShellBridge {
  label?: string;
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, cb: (e: BridgeEvent) => void): Promise<number>;
  unlisten(id: number): Promise<void>;
}

declare global {
  interface Window {
    __MIRVANE__?: ShellBridge;
  }
}

const missing = 'shell bridge not available';

function bridge(): ShellBridge | undefined {
  return typeof window === 'undefined' ? undefined : window.__MIRVANE__;
}

export function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  const b = bridge();
  if (!b) return Promise.reject(missing);
  try {
    return b.invoke(cmd, args) as Promise<T>;
  } catch (e) {
    // A synchronous throw inside the shell's script still reaches the caller as a rejection.
    return Promise.reject(e);
  }
}

export function listen<T = unknown>(
  event: string,
  cb: (e: BridgeEvent<T>) => void,
): Promise<Unlisten> {
  const b = bridge();
  if (!b) return Promise.reject(missing);
  try {
    return b.listen(event, cb as (e: BridgeEvent) => void).then((id) => () => {
      // Fire and forget: a failed unlisten leaves a listener that no longer has a view.
      b.unlisten(id).catch(() => {});
    });
  } catch (e) {
    return Promise.reject(e);
  }
}

// The window this page runs in: the shell's label, else the `window` query parameter (a page
// opened outside the shell, e.g. in a development server), else "main".
export function currentWindowLabel(): string {
  const label = bridge()?.label;
  if (typeof label === 'string' && label !== '') return label;
  if (typeof window !== 'undefined' && window.location) {
    const fromQuery = new URLSearchParams(window.location.search).get('window');
    if (fromQuery) return fromQuery;
  }
  return 'main';
}
