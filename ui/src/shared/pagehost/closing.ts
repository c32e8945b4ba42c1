// A host's step before its window goes, however it goes: the page is asked for what it holds
// (`flushPage`), then what the host still has to write is written (`flush`). It runs in the
// client's `page` group, ahead of the window's own close (a position read, a settings write and
// the close itself): within the shell's second, what the user typed last is written first. From
// the step's start the host's saves (`saves`) are stored as they come, not after the page's quiet
// time, which the window would not outlive: what the page sends after the question is written too.
//
// Threads: the window's script thread. `flush` reports its own failures.

import type { Client, Unlisten } from '../client';

export class PageClosing {
  private stop: Unlisten | undefined;

  constructor(
    private readonly page: { flushPage(): Promise<boolean> },
    private readonly flush: () => Promise<void>,
    private readonly saves?: { closing(): void },
  ) {}

  // Registers the step with the window's client (once; a second call changes nothing).
  register(client: Pick<Client, 'onClosing'>): void {
    this.stop ??= client.onClosing(() => this.run(), 'page');
  }

  async run(): Promise<void> {
    this.saves?.closing();
    await this.page.flushPage();
    await this.flush();
  }

  dispose(): void {
    this.stop?.();
    this.stop = undefined;
  }
}
