// One page in one frame: the host side of the page protocol, without any view. A host view owns
// one `PageHost` for its life.
//
// Addressing. Messages go to the frame's window with the page address's origin as the target
// origin, and are dropped while there is no frame (or no address). A message event counts only
// when its source is the frame's window AND its origin is the page address's origin: a frame
// nested inside the page, another window, or the frame after it navigated away from the page (a
// link followed inside it, say) is ignored.
//
// Handshake. On the frame's load event, unless the page is ready or an activation timer runs,
// "mirvane-activate" is posted at once and again every 1000 ms until "mirvane-ready" arrives;
// there is no limit on the attempts. "mirvane-parse" gets one "mirvane-activate" at once, in any
// state. "mirvane-ready" sets the ready flag, stops the timer and goes to `onReady` (every time:
// a second ready is answered again). Every other message goes to `onMessage`, whatever the
// state. `load` (a new page in the same frame) clears the ready flag first.
//
// Before the window goes. `flushPage` asks a ready page to send what it holds ("mirvane-flush") and
// resolves once the page says it has ("mirvane-flushed"), or after its bound, whichever comes
// first; a page that is not ready, or has no frame, is not asked. What the page sent comes before
// its "mirvane-flushed" (a page's messages arrive in order), so the host has it by then.
//
// Questions. "mirvane-confirm" {id, message} goes to `confirm` (the shell's confirmation box, over
// this window alone), and its answer back as "mirvane-confirmed" {id, ok}: `ok` is true only when
// `confirm` resolved true, so a box that could not be shown, or a host without `confirm`, answers
// Cancel. An answer is posted only to the document that asked: one that comes after `load` or a
// new load event of the frame is dropped (a reloaded page numbers its questions afresh).
//
// Types. `ToPage` and `ToHost` are the page's two maps: `post` takes only the messages of
// `ToPage`, and `onReady` gets the ready of `ToHost` (its fields unchecked). Every other message
// arrives as a plain `PageMessage`, which a host hands to its table of handlers (`dispatch`).
//
// Threads: the window's script thread. Nothing here throws: a failing postMessage is dropped.

import { addressOrigin } from './address';
import {
  ACTIVATE, CONFIRM, CONFIRMED, FLUSH, FLUSHED, PARSE, READY, asPageMessage, stringField, type AnyMessages,
  type FromPage, type MessageOf, type PageMessage,
} from './messages';

export const ACTIVATE_EVERY_MS = 1000;
// How long a host waits for its page to send what it holds before its window goes; the shell
// gives the whole close a second.
export const PAGE_FLUSH_MS = 300;

// What the host needs of the frame element (an HTMLIFrameElement in the program).
export interface PageFrameElement {
  readonly contentWindow: { postMessage(message: unknown, targetOrigin: string): void } | null;
}

export interface MessageEventLike {
  data: unknown;
  origin: string;
  source: unknown;
}

// The host's own window, whose message events carry the page's messages.
export interface MessageTarget {
  addEventListener(type: 'message', fn: (e: MessageEventLike) => void): void;
  removeEventListener(type: 'message', fn: (e: MessageEventLike) => void): void;
}

export interface PageHostHandlers<ToHost = AnyMessages> {
  onReady(msg: FromPage<ToHost, 'mirvane-ready' & keyof ToHost>): void;
  onMessage(msg: PageMessage): void;
}

export interface PageHostOptions<ToPage = AnyMessages, ToHost = AnyMessages> extends PageHostHandlers<ToHost> {
  // The activation message; the palette host adds its `mode`.
  activation?: () => MessageOf<ToPage, 'mirvane-activate' & keyof ToPage>;
  // Default: the page's global window.
  window?: MessageTarget;
  // The page's question, asked of the user: true for OK. Default: every question is answered
  // Cancel.
  confirm?: (message: string) => Promise<boolean>;
}

export class PageHost<ToPage = AnyMessages, ToHost = AnyMessages> {
  private frame: PageFrameElement | null = null;
  private address: string | null = null;
  private origin: string | null = null;
  private isReady = false;
  private timer: ReturnType<typeof setInterval> | undefined;
  private readonly target: MessageTarget | undefined;
  private readonly listener = (e: MessageEventLike) => this.receive(e);
  private handlers: PageHostHandlers<ToHost>;
  private readonly activation: () => MessageOf<ToPage>;
  private readonly flushWaiters = new Set<(answered: boolean) => void>();
  private readonly confirm: (message: string) => Promise<boolean>;
  // Counts the documents the frame has held: a question's answer goes only to the one that asked.
  private document = 0;

  constructor(options: PageHostOptions<ToPage, ToHost>) {
    this.handlers = { onReady: options.onReady, onMessage: options.onMessage };
    this.confirm = options.confirm ?? (() => Promise.resolve(false));
    this.activation = options.activation ?? (() => ({ type: ACTIVATE }) as MessageOf<ToPage>);
    this.target = options.window ?? (globalThis as unknown as { window?: MessageTarget }).window;
    this.target?.addEventListener('message', this.listener);
  }

  get ready(): boolean {
    return this.isReady;
  }

  get pageAddress(): string | null {
    return this.address;
  }

  // Views whose handlers close over fresh state replace them on each render.
  setHandlers(handlers: PageHostHandlers<ToHost>): void {
    this.handlers = handlers;
  }

  // The frame element, or null once it is gone (a ref callback).
  attach(frame: PageFrameElement | null): void {
    this.frame = frame;
  }

  // The address the frame is given next; clears the ready flag and stops a running activation,
  // so the handshake runs again for the new page on its load event.
  load(address: string): void {
    this.address = address;
    this.origin = addressOrigin(address);
    this.isReady = false;
    this.document += 1;
    this.stopActivation();
  }

  // The frame's load event.
  frameLoaded(): void {
    this.document += 1;
    if (this.isReady || this.timer !== undefined) return;
    this.post(this.activation());
    this.timer = setInterval(() => {
      if (this.isReady) this.stopActivation();
      else this.post(this.activation());
    }, ACTIVATE_EVERY_MS);
  }

  // True when the message went to a frame.
  post(msg: MessageOf<ToPage>): boolean {
    const w = this.frame?.contentWindow;
    if (!w || !this.origin) return false;
    try {
      w.postMessage(msg, this.origin);
      return true;
    } catch {
      return false;
    }
  }

  // Resolves true once the page has sent what it holds, false when it was not asked (not ready,
  // no frame) or did not answer within `boundMs`.
  flushPage(boundMs = PAGE_FLUSH_MS): Promise<boolean> {
    if (!this.isReady || !this.post({ type: FLUSH } as MessageOf<ToPage>)) return Promise.resolve(false);
    return new Promise((resolve) => {
      const done = (answered: boolean) => {
        clearTimeout(timer);
        this.flushWaiters.delete(done);
        resolve(answered);
      };
      const timer = setTimeout(() => done(false), boundMs);
      this.flushWaiters.add(done);
    });
  }

  dispose(): void {
    this.document += 1;
    this.stopActivation();
    this.target?.removeEventListener('message', this.listener);
    this.frame = null;
    for (const done of [...this.flushWaiters]) done(false);
  }

  private stopActivation(): void {
    if (this.timer !== undefined) clearInterval(this.timer);
    this.timer = undefined;
  }

  private ask(msg: PageMessage): void {
    const id = msg.id;
    if (typeof id !== 'number' || !Number.isFinite(id)) return;
    const asker = this.document;
    let answer: Promise<boolean>;
    try {
      answer = this.confirm(stringField(msg.message));
    } catch {
      answer = Promise.resolve(false);
    }
    void answer.then((ok) => ok === true, () => false).then((ok) => {
      if (asker === this.document) this.post({ type: CONFIRMED, id, ok } as unknown as MessageOf<ToPage>);
    });
  }

  private receive(e: MessageEventLike): void {
    const w = this.frame?.contentWindow;
    if (!w || e.source !== w || !this.origin || e.origin !== this.origin) return;
    const msg = asPageMessage(e.data);
    if (!msg) return;
    if (msg.type === PARSE) {
      this.post(this.activation());
    } else if (msg.type === FLUSHED) {
      for (const done of [...this.flushWaiters]) done(true);
    } else if (msg.type === CONFIRM) {
      this.ask(msg);
    } else if (msg.type === READY) {
      this.isReady = true;
      this.stopActivation();
      this.handlers.onReady(msg as Parameters<PageHostHandlers<ToHost>['onReady']>[0]);
    } else {
      this.handlers.onMessage(msg);
    }
  }
}
