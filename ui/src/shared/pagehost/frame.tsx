// The views' side of a hosted page: the frame that shows it, the panel shown instead when the
// page is missing, and the state a host view draws from (the page address, or "unavailable").
//
// The frame is sandboxed: the page may run its scripts, keep its own origin (it loads its local
// files and the host checks that origin), use forms and the shell's alert and confirm boxes, and
// nothing else: no navigation of the host's window, no popups, no downloads.

import { useLayoutEffect, useReducer } from 'preact/hooks';
import type { PageHost } from './host';

// What the frame needs of its page's host, whatever the page's messages.
type FramedPage = Pick<PageHost, 'attach' | 'frameLoaded'>;

export const PAGE_SANDBOX = 'allow-scripts allow-same-origin allow-forms allow-modals';

export interface FrameView {
  address: string | null;
  unavailable: boolean;
}

// A host's frame state with a subscription for its view.
export class FrameState {
  private value: FrameView = { address: null, unavailable: false };
  private readonly subscribers = new Set<() => void>();

  get(): FrameView {
    return this.value;
  }

  set(patch: Partial<FrameView>): void {
    this.value = { ...this.value, ...patch };
    for (const fn of [...this.subscribers]) fn();
  }

  subscribe(fn: () => void): () => void {
    this.subscribers.add(fn);
    return () => void this.subscribers.delete(fn);
  }
}

// Subscribed right after the first render (the host may set its address any moment after it
// starts), and redrawn at once when the state moved on before that.
export function useFrameState(state: FrameState): FrameView {
  const [, redraw] = useReducer((n: number) => n + 1, 0);
  const shown = state.get();
  useLayoutEffect(() => {
    const stop = state.subscribe(() => redraw(0));
    if (state.get() !== shown) redraw(0);
    return stop;
  }, [state]);
  return shown;
}

// What a host view's own host class offers for its lifetime in the view.
export interface HostLifecycle {
  start(): Promise<unknown>;
  flush(): Promise<unknown>;
  dispose(): void;
}

// Starts the host as soon as the view has mounted (not after the next frame: a window that is
// not shown yet draws none, and waiting for one would cost its page its first moments); a save
// still waiting is written when the page goes away (pagehide or beforeunload, whichever the
// engine sends) and when the view unmounts, and the host is then let go.
export function useHostLifecycle(host: HostLifecycle): void {
  useLayoutEffect(() => {
    void host.start();
    const flush = () => void host.flush();
    globalThis.addEventListener?.('pagehide', flush);
    globalThis.addEventListener?.('beforeunload', flush);
    return () => {
      globalThis.removeEventListener?.('pagehide', flush);
      globalThis.removeEventListener?.('beforeunload', flush);
      void host.flush();
      host.dispose();
    };
  }, [host]);
}

export function PageFrame(props: {
  host: FramedPage;
  address: string;
  className: string;
  title: string;
  sandbox?: string;
}) {
  const { host, address, className, title } = props;
  return (
    <iframe
      class={className}
      title={title}
      src={address}
      sandbox={props.sandbox ?? PAGE_SANDBOX}
      ref={(el) => host.attach(el)}
      onLoad={() => host.frameLoaded()}
    />
  );
}

export function PageFallback({ className, symbol, text }: { className: string; symbol: string; text: string }) {
  return (
    <div class={className} role="status">
      <span>{symbol}</span>
      <span>{text}</span>
    </div>
  );
}
