// A page's whole document over its file, for a host whose page edits it (the palettes, the
// notes): no change of this window is lost to another window's, to a hand edit, or to a read or a
// write that failed, and none of theirs to this window's.
//
// The host holds the file's document as it last read or heard it (`known`: the reply as it came,
// for the back end to hold the file against, and as the page reads it), and the document the page
// should show (`current`): the file's with this window's changes still to be written made on it.
//
//   - The page sends each change as the document it made it on (`base`) and the one it made. The
//     change is made on `current` (a three-way merge, `DocumentKind.merge`), so a change the page
//     made on an older document (another window's came in meanwhile) takes nothing back.
//   - Each write carries `known`'s reply as its `base`: the back end writes only while the file
//     still reads so, and refuses otherwise (another window wrote, or the user by hand); the
//     write then reads the file, makes this window's changes on what it finds, and writes again,
//     as long as each refusal is another's write that went through. Writes run one after another.
//   - Another window's write that the host hears of (`heard`), or a read that finds the file
//     changed (`refresh`), is taken the same way: its document with this window's changes on it.
//   - A write or a read that fails keeps every change here, waiting, and the queue tries again
//     (SaveQueue); the back end tells the user once per spell. A file that cannot be read is
//     never written: once a read succeeds, the changes made meanwhile are made on what it holds.
//   - Whenever what the page should show is not what it sent (something of another's came in),
//     `show` hands it `current`.
//   - A document is held and written as it came (the page's, the file's) while nothing of another
//     side was merged into it; it is read (`DocumentKind.normal`) only to compare and to merge.
//
// Threads: the window's script thread. `write` rejects with the cause when nothing could be
// written (the changes wait); nothing else throws.

import { sameJson } from './merge';

export interface DocumentKind<D> {
  // Any JSON as the page reads it.
  normal(doc: unknown): D;
  // Mine's change (made on `base`) made on `theirs`; a null document is no file.
  merge(base: D | null, mine: D, theirs: D | null): D;
  // Whether two documents hold the same (a revision apart).
  same(a: D | null, b: D | null): boolean;
  // What is written of `doc` over the file's `known` document (a revision above it).
  stamp?(doc: D, known: D | null): D;
  // Whether another window's document is older than the file as this host knows it.
  stale?(doc: D, known: D | null): boolean;
}

export interface GuardedOptions<D> {
  kind: DocumentKind<D>;
  // The file's document, null when there is none; rejects with the cause.
  read(): Promise<unknown>;
  // Writes `doc` while the file still reads as `base`; rejects with the cause, or `changed`.
  write(doc: D, base: unknown): Promise<void>;
  changed: string;
  // Gives the page what it should show.
  show(doc: D): void;
  log(text: string, error?: unknown): void;
}

// Refusals in a row whose read finds the file as it was: no other window's write explains them,
// so the write gives up (and waits for the queue's next try) rather than go round for ever.
export const QUIET_REFUSALS = 3;

interface Known<D> {
  raw: unknown;
  doc: D | null;
}

export class GuardedDocument<D> {
  private known: Known<D> | undefined;
  private origin: D | null = null;
  private now: D | null = null;
  private dirty = false;
  private pageHas: D | null = null;
  // The page has been given its document (its ready was answered): before that, what is taken
  // waits for the load to hand it over.
  private loaded = false;
  private queue: Promise<unknown> = Promise.resolve();

  constructor(private readonly opts: GuardedOptions<D>) {}

  // A document as the page reads it (null stays null); `normal` takes its own output as it is.
  private norm(doc: D | null): D | null {
    return doc === null ? null : this.opts.kind.normal(doc);
  }

  private same(a: D | null, b: D | null): boolean {
    return this.opts.kind.same(this.norm(a), this.norm(b));
  }

  // What the page should show; null before anything was read or made.
  get current(): D | null {
    return this.now;
  }

  // Whether the page holds changes the file does not.
  get waiting(): boolean {
    return this.dirty;
  }

  // Whether the file's document is known (the last read did not fail).
  get read(): boolean {
    return this.known !== undefined;
  }

  // The page's document at its start: the file's, with this window's waiting changes on it; when
  // the file cannot be read (`failure` is told why), the waiting changes, or null.
  async load(failure: (error: unknown) => void): Promise<D | null> {
    this.loaded = true;
    let raw: unknown;
    try {
      raw = await this.opts.read();
    } catch (e) {
      this.known = undefined;
      failure(e);
      if (!this.dirty) this.now = null;
      this.pageHas = this.now;
      return this.now;
    }
    this.take(raw);
    this.pageHas = this.now;
    return this.now;
  }

  // Another window's write, as it wrote it.
  heard(raw: unknown): void {
    const doc = raw === null || raw === undefined ? null : this.opts.kind.normal(raw);
    if (doc !== null && this.opts.kind.stale?.(doc, this.known?.doc ?? null)) return;
    if (this.take(raw ?? null)) this.showNow();
  }

  // Reads the file again (the window came back to the front): a change found is taken.
  async refresh(): Promise<void> {
    let raw: unknown;
    try {
      raw = await this.opts.read();
    } catch {
      return;
    }
    if (this.take(raw)) this.showNow();
  }

  // A change of the page: `data` made on `base` (undefined: on what the page last sent or was
  // given). Answers whether the page should be shown `current` (it lacks something).
  change(base: unknown, data: unknown): boolean {
    const { kind } = this.opts;
    const mine = kind.normal(data);
    const on = base === undefined ? this.norm(this.pageHas) : base === null ? null : kind.normal(base);
    // The file unread: the changes are made on what the page started from.
    if (!this.dirty && this.known === undefined) this.origin = on;
    const cur = this.norm(this.now);
    this.now = cur === null || kind.same(on, cur) ? (data as D) : kind.merge(on, mine, cur);
    this.pageHas = mine;
    this.dirty = !this.same(this.now, this.origin);
    return !this.same(this.now, mine);
  }

  // Writes the waiting changes, after the writes before it; resolves at once when none wait.
  // Rejects with the cause when the file could not be read or written (the changes still wait).
  write(): Promise<void> {
    const job = this.queue.then(() => this.writeNow());
    this.queue = job.catch(() => {});
    return job;
  }

  private async writeNow(): Promise<void> {
    if (!this.dirty) return;
    const { kind } = this.opts;
    if (this.known === undefined && this.take(await this.opts.read())) this.showNow();
    let quiet = 0;
    while (this.dirty && this.known !== undefined) {
      const known = this.known;
      const made = this.now!;
      const doc = kind.stamp ? kind.stamp(made, known.doc) : made;
      try {
        await this.opts.write(doc, known.raw);
      } catch (e) {
        if (e !== this.opts.changed) throw e;
        const raw = await this.opts.read();
        if (!sameJson(raw, known.raw)) quiet = 0;
        else if (++quiet >= QUIET_REFUSALS) {
          this.opts.log('refused again and again with no other write seen: waiting for the next try', e);
          throw e;
        }
        if (this.take(raw)) this.showNow();
        continue;
      }
      // A newer write heard meanwhile stands as the file's document.
      if (this.known !== known) continue;
      const written = this.norm(doc);
      this.known = { raw: doc, doc: written };
      this.origin = written;
      if (this.now === made) this.now = doc;
      this.dirty = !this.same(this.now, doc);
      return;
    }
  }

  // The file's document as read, heard or written: `current` becomes it with this window's waiting
  // changes made on it. Answers whether `current` changed.
  private take(raw: unknown): boolean {
    const { kind } = this.opts;
    if (this.known !== undefined && sameJson(raw, this.known.raw)) return false;
    const doc = raw === null || raw === undefined ? null : kind.normal(raw);
    this.known = { raw: raw ?? null, doc };
    const before = this.now;
    this.now = this.dirty && this.now !== null ? kind.merge(this.origin, this.norm(this.now)!, doc) : ((raw ?? null) as D | null);
    this.origin = doc;
    this.dirty = this.now !== null && !this.same(this.now, doc);
    return !this.same(before, this.now);
  }

  private showNow(): void {
    if (this.now === null || !this.loaded) return;
    this.pageHas = this.now;
    this.opts.show(this.now);
  }
}
