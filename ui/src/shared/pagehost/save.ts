// Storing what a page sends with "mirvane-save": a document waits until the page has been quiet
// for 800 ms, so continuous typing or painting writes at most once per 800 ms; `immediate` (and,
// where the host reads it, `final`) stores at once and replaces whatever waits.
//
// A stored document is taken out of the queue first, so it is stored once and a tick of an old
// delay finds nothing. `flush` stores the waiting document now and waits for every store that is
// running: a host calls it before its window closes and when its page goes away, so the last
// change is written rather than dropped with the window. Once the window is going (`closing`),
// every document is stored as it comes: the window would not outlive the quiet time.
//
// Failure: `store` logs its own failures and rejects when the document was not written. The
// document then waits again, unless the page has sent a newer one meanwhile, and is stored again
// after RETRY_MS, and again until a store succeeds or the page's next document takes its place:
// what the user made stays in the window and reaches the file once it can be written (a flush
// tries at once). The back end tells the user once per spell of failures, not per try.

import type { PageMessage } from './messages';

export const SAVE_DELAY_MS = 800;
export const RETRY_MS = 2000;

export interface SaveRequest {
  data: unknown;
  urgent: boolean;
}

// A "mirvane-save" as a host reads it, or null when it carries no `data` (ignored). The drawer
// host reads only `immediate`; the notes and palette hosts also `final`.
export function readSave(msg: PageMessage, readsFinal = true): SaveRequest | null {
  if (msg.data === undefined) return null;
  return { data: msg.data, urgent: msg.immediate === true || (readsFinal && msg.final === true) };
}

interface Entry {
  doc: unknown;
  // The how-manieth document of the page, to tell whether a newer one came after it.
  n: number;
}

export class SaveQueue {
  private waiting: Entry | undefined;
  private timer: ReturnType<typeof setTimeout> | undefined;
  private readonly running = new Set<Promise<void>>();
  private latest = 0;
  private disposed = false;
  private atOnce = false;

  constructor(
    private readonly store: (doc: unknown) => unknown,
    private readonly delayMs = SAVE_DELAY_MS,
  ) {}

  get hasWaiting(): boolean {
    return this.waiting !== undefined;
  }

  push(doc: unknown, urgent: boolean): void {
    this.stopTimer();
    const entry = { doc, n: ++this.latest };
    if (urgent || this.atOnce) {
      this.waiting = undefined;
      void this.run(entry);
      return;
    }
    this.waiting = entry;
    this.later(this.delayMs);
  }

  // The window is going: every document from now on is stored at once (what waits already is
  // replaced by the next, or stored by `flush`).
  closing(): void {
    this.atOnce = true;
  }

  // Stores the waiting document now, if any, and resolves once every store has ended.
  async flush(): Promise<void> {
    this.stopTimer();
    await this.takeAndStore();
    await Promise.all([...this.running]);
  }

  // Takes the waiting document out (the delay stops) for a host that stores it itself, in order
  // with its other writes; undefined when none waits.
  takeWaiting(): { doc: unknown } | undefined {
    this.stopTimer();
    const w = this.waiting;
    this.waiting = undefined;
    return w;
  }

  // Drops the waiting document when `stale` says that a newer one from elsewhere has taken its
  // place in the page.
  dropWaitingIf(stale: (doc: unknown) => boolean): void {
    if (this.waiting === undefined || !stale(this.waiting.doc)) return;
    this.waiting = undefined;
    this.stopTimer();
  }

  // The view is going away: no timer outlives it. A waiting document stays (flush it first).
  dispose(): void {
    this.disposed = true;
    this.stopTimer();
  }

  private later(ms: number): void {
    if (this.disposed) return;
    this.timer = setTimeout(() => {
      this.timer = undefined;
      void this.takeAndStore();
    }, ms);
  }

  private takeAndStore(): Promise<void> {
    const w = this.waiting;
    this.waiting = undefined;
    return w ? this.run(w) : Promise.resolve();
  }

  private run(entry: Entry): Promise<void> {
    const job = Promise.resolve()
      .then(() => this.store(entry.doc))
      .then(
        () => {},
        () => this.keep(entry),
      );
    this.running.add(job);
    void job.then(() => this.running.delete(job));
    return job;
  }

  // A document that was not written waits again, unless a newer one came after it.
  private keep(entry: Entry): void {
    if (entry.n !== this.latest) return;
    this.waiting = entry;
    if (this.timer === undefined) this.later(RETRY_MS);
  }

  private stopTimer(): void {
    if (this.timer !== undefined) clearTimeout(this.timer);
    this.timer = undefined;
  }
}
