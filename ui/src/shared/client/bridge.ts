// The only module that touches the shell's bridge object. Everything else reaches the shell
// through a `Bridge` (this one in the program, the fake of ../testing/fake.ts in tests), and
// through the typed modules beside this one (commands.ts, shell.ts, ../events.ts).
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
//     onClosing(fn: (reason: string) => unknown): () => void,
//         // fn awaited before the window goes (the shell waits a second at most), the steps one
//         // after another in the order registered; the returned function removes it
//   }
//
// Guarantees: every call answers with a promise; a missing bridge or a synchronous throw inside
// the shell's script becomes a rejection, never an exception at the call site. The invoke key
// lives inside the shell's script and never appears here.

export interface BridgeEvent<T = unknown> {
  event: string;
  payload: T;
}

export type Unlisten = () => void;

// Why the window goes: "close" (asked for: its own close, or another window's, has done what the
// window's close does), "outside" (the window manager closed it: its own close has not run) or
// "quit" (the program ends). Text the shell sends (src/shell/window_closing.h).
export type CloseReason = 'close' | 'outside' | 'quit';

export interface Bridge {
  // The shell's label of this window; undefined when it cannot be read (a page outside the shell).
  label(): string | undefined;
  // The page address's query (`window`, `cat`, `note`, `cajonmode`...).
  query(): URLSearchParams;
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  listen<T = unknown>(event: string, cb: (e: BridgeEvent<T>) => void): Promise<Unlisten>;
  // To every window, this one included.
  emit(event: string, payload?: unknown): Promise<void>;
  // A step awaited before the window goes, after the steps registered before it. Without a
  // bridge nothing is registered (and nothing asks).
  onClosing(step: (reason: CloseReason) => unknown): Unlisten;
}

interface ShellBridge {
  label?: string;
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, cb: (e: BridgeEvent) => void): Promise<number>;
  unlisten(id: number): Promise<void>;
  emit(event: string, payload?: unknown): Promise<unknown>;
  onClosing(fn: (reason: string) => unknown): () => void;
}

declare global {
  interface Window {
    __MIRVANE__?: ShellBridge;
  }
}

export const BRIDGE_MISSING = 'shell bridge not available';

function attempt<T>(f: () => Promise<T>): Promise<T> {
  try {
    return f();
  } catch (e) {
    return Promise.reject(e);
  }
}

// The bridge of the page `win` runs in (the real window in the program).
export function shellBridge(win: Window): Bridge {
  const shell = (): ShellBridge | undefined => win.__MIRVANE__;
  const need = (): ShellBridge => {
    const b = shell();
    if (!b) throw BRIDGE_MISSING;
    return b;
  };
  return {
    label() {
      const label = shell()?.label;
      return typeof label === 'string' && label !== '' ? label : undefined;
    },
    query() {
      try {
        return new URLSearchParams(win.location.search);
      } catch {
        return new URLSearchParams();
      }
    },
    invoke(cmd, args = {}) {
      return attempt(() => need().invoke(cmd, args));
    },
    listen<T>(event: string, cb: (e: BridgeEvent<T>) => void) {
      return attempt(() => {
        const b = need();
        return b.listen(event, cb as (e: BridgeEvent) => void).then((id): Unlisten => () => {
          // Fire and forget: a failed unlisten leaves a listener whose view is gone.
          attempt(() => b.unlisten(id)).catch(() => {});
        });
      });
    },
    emit(event, payload) {
      return attempt(() => need().emit(event, payload ?? null)).then(() => undefined);
    },
    onClosing(step) {
      try {
        const remove = shell()?.onClosing((reason) => step(reason as CloseReason));
        return typeof remove === 'function' ? remove : () => {};
      } catch {
        return () => {};
      }
    },
  };
}
