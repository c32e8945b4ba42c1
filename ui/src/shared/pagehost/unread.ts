// A page's document after its file could not be read. The page was handed nothing (or its own
// defaults) and builds a document that is not built on the file; a whole-document save of it
// would write over what the file holds. So after a failed read no page save is written: before
// it would be, the host reads again; a read that fails skips the save (logged), one that finds
// a document hands it to the page and skips the save too (the page's edit was made on the wrong
// document), and one that finds no file lets the save be written, as a first run's would.
//
// Threads: the window's script thread. `read` may reject; nothing here throws.

export interface UnreadOptions<T> {
  // The file's document for the page; null when there is none.
  read(): Promise<T | null>;
  // Hands the page a document found after a failed read.
  give(doc: T): void;
  // A save skipped because the file still cannot be read.
  skipped(error: unknown): void;
}

export class UnreadGuard<T> {
  private failed = false;

  constructor(private readonly opts: UnreadOptions<T>) {}

  // Whether the last read failed: the page's document is not built on the file.
  get unread(): boolean {
    return this.failed;
  }

  // The read that gives the page its document: the file's, or null when it cannot be read
  // (`failure` is told why) or there is none.
  async load(failure: (error: unknown) => void): Promise<T | null> {
    try {
      const doc = await this.opts.read();
      this.failed = false;
      return doc;
    } catch (e) {
      this.missed();
      failure(e);
      return null;
    }
  }

  // A read for the page failed that the host made itself.
  missed(): void {
    this.failed = true;
  }

  // A read of the file that succeeded elsewhere. After a failed one, a document it found goes to
  // the page. Answers whether the page's document may be written (no file there).
  found(doc: T | null): boolean {
    if (!this.failed) return true;
    this.failed = false;
    if (doc === null || doc === undefined) return true;
    this.opts.give(doc);
    return false;
  }

  // The page was handed the file's document some other way (a read the host made itself): it
  // is built on the file again.
  taken(): void {
    this.failed = false;
  }

  // Before a page save: whether it may be written (see above).
  async mayWrite(): Promise<boolean> {
    if (!this.failed) return true;
    let doc: T | null;
    try {
      doc = await this.opts.read();
    } catch (e) {
      this.opts.skipped(e);
      return false;
    }
    return this.found(doc);
  }
}
