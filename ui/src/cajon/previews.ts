// The thumbnail queue in front of `get_preview`: at most three previews are made at a time, the
// others wait first in, first out; a request whose key is already waiting or running is dropped.
// The page hears within 300 ms: when the back end is slower, a "failed" answer goes first and
// the real one follows when it comes (the running slot is held until then).
//
// Failure: a rejected or empty `get_preview` answers "failed"; nothing is thrown or logged.
// Timers and the `getPreview` promise run on the window's script thread.

import { assetUrl } from '../shared/client/assetUrl';

export const PREVIEW_CONCURRENCY = 3;
export const PREVIEW_ANSWER_MS = 300;
export const PREVIEW_DEFAULT_PX = 128;

export type PreviewSource = 'shell' | 'icon' | 'failed';

export interface PreviewResult {
  cid: string;
  url: string;
  source: PreviewSource;
}

interface Request {
  cid: string;
  path: string;
  px: number;
}

export interface PreviewDeps {
  getPreview(path: string, px: number): Promise<string | null>;
  answer(result: PreviewResult): void;
}

// The local-file address of a preview file, and its kind by name.
export function previewResult(cid: string, file: string | null | undefined): PreviewResult {
  if (typeof file !== 'string' || file === '') return { cid, url: '', source: 'failed' };
  return {
    cid,
    url: assetUrl(file.replace(/\\/g, '/')),
    source: file.toLowerCase().endsWith('.icon.png') ? 'icon' : 'shell',
  };
}

export class PreviewQueue {
  private readonly waiting: Request[] = [];
  private readonly keys = new Set<string>();
  private running = 0;
  private disposed = false;

  constructor(private readonly deps: PreviewDeps) {}

  // A "mirvane-preview" message's fields, as the page sent them.
  request(cid: unknown, path: unknown, px: unknown): void {
    const key = typeof cid === 'string' || typeof cid === 'number' ? String(cid) : '';
    const file = typeof path === 'string' ? path : '';
    if (key === '' || file === '' || this.keys.has(key)) return;
    const n = typeof px === 'number' ? px : typeof px === 'string' && px.trim() !== '' ? Number(px) : NaN;
    const size = Number.isFinite(n) && n !== 0 ? n : PREVIEW_DEFAULT_PX;
    this.keys.add(key);
    this.waiting.push({ cid: key, path: file, px: size });
    this.pump();
  }

  get pending(): number {
    return this.waiting.length + this.running;
  }

  // The view is gone: nothing more is started or answered.
  dispose(): void {
    this.disposed = true;
    this.waiting.length = 0;
  }

  private pump(): void {
    while (!this.disposed && this.running < PREVIEW_CONCURRENCY && this.waiting.length > 0) {
      this.start(this.waiting.shift()!);
    }
  }

  private start(req: Request): void {
    this.running += 1;
    let timer: ReturnType<typeof setTimeout> | undefined = setTimeout(() => {
      timer = undefined;
      this.answer(previewResult(req.cid, null));
    }, PREVIEW_ANSWER_MS);
    const stopTimer = () => {
      if (timer !== undefined) clearTimeout(timer);
      timer = undefined;
    };
    this.deps
      .getPreview(req.path, req.px)
      .then(
        (file) => {
          stopTimer();
          this.answer(previewResult(req.cid, file));
        },
        () => {
          stopTimer();
          this.answer(previewResult(req.cid, null));
        },
      )
      .finally(() => {
        this.running -= 1;
        this.keys.delete(req.cid);
        this.pump();
      });
  }

  private answer(r: PreviewResult): void {
    if (!this.disposed) this.deps.answer(r);
  }
}
