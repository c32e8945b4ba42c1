// Storing what a page sends with "mirvane-save": a document waits until the page has been quiet
// for 800 ms, so continuous typing or painting writes at most once per 800 ms; `immediate` (and,
// where the host reads it, `final`) stores at once and replaces whatever waits.
//
// A stored document is taken out of the queue first, so it is stored once and a tick of an old
// delay finds nothing. `flush` stores the waiting document now and waits for every store that is
// running: a host calls it before its window closes and when its page goes away, so the last
// change is written rather than dropped with the window.
//
// Failure: `store` reports its own failures (the hosts log them); the queue only awaits it.

import type { PageMessage } from './messages';

export const SAVE_DELAY_MS = 800;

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

export class SaveQueue {
  private waiting: { doc: unknown } | undefined;
  private timer: ReturnType<typeof setTimeout> | undefined;
  private readonly running = new Set<Promise<void>>();

  constructor(
    private readonly store: (doc: unknown) => unknown,
    private readonly delayMs = SAVE_DELAY_MS,
  ) {}

  get hasWaiting(): boolean {
    return this.waiting !== undefined;
  }

  push(doc: unknown, urgent: boolean): void {
    this.stopTimer();
    if (urgent) {
      this.waiting = undefined;
      void this.run(doc);
      return;
    }
    this.waiting = { doc };
    this.timer = setTimeout(() => {
      this.timer = undefined;
      void this.takeAndStore();
    }, this.delayMs);
  }

  // Stores the waiting document now, if any, and resolves once every store has ended.
  async flush(): Promise<void> {
    this.stopTimer();
    await this.takeAndStore();
    await Promise.all([...this.running]);
  }

  // The view is going away: no timer outlives it. A waiting document stays (flush it first).
  dispose(): void {
    this.stopTimer();
  }

  private takeAndStore(): Promise<void> {
    const w = this.waiting;
    this.waiting = undefined;
    return w ? this.run(w.doc) : Promise.resolve();
  }

  private run(doc: unknown): Promise<void> {
    const job = Promise.resolve()
      .then(() => this.store(doc))
      .then(
        () => {},
        () => {},
      );
    this.running.add(job);
    void job.then(() => this.running.delete(job));
    return job;
  }

  private stopTimer(): void {
    if (this.timer !== undefined) clearTimeout(this.timer);
    this.timer = undefined;
  }
}
