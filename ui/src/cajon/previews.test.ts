import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { PreviewQueue, previewResult, type PreviewResult } from './previews';

// A get_preview whose answers the test hands out one by one.
function backEnd() {
  const calls: { path: string; px: number; settle: (v: string | null | Error) => void }[] = [];
  const getPreview = (path: string, px: number) =>
    new Promise<string | null>((resolve, reject) => {
      calls.push({ path, px, settle: (v) => (v instanceof Error ? reject(v) : resolve(v)) });
    });
  return { calls, getPreview };
}

describe('PreviewQueue', () => {
  let answers: PreviewResult[];
  beforeEach(() => {
    vi.useFakeTimers();
    answers = [];
  });
  afterEach(() => vi.useRealTimers());

  it('runs three at a time, first in first out, and drops a key that waits or runs', async () => {
    const be = backEnd();
    const q = new PreviewQueue({ getPreview: be.getPreview, answer: (r) => answers.push(r) });
    for (const cid of ['a', 'b', 'c', 'd', 'b', 'd']) q.request(cid, `/art/${cid}.png`, 64);
    expect(be.calls.map((c) => c.path)).toEqual(['/art/a.png', '/art/b.png', '/art/c.png']);
    be.calls[1].settle('/cache/b.png');
    await vi.advanceTimersByTimeAsync(0);
    expect(be.calls.map((c) => c.path)).toEqual(['/art/a.png', '/art/b.png', '/art/c.png', '/art/d.png']);
    expect(answers).toEqual([{ cid: 'b', url: 'asset://localhost/cache/b.png', source: 'shell' }]);
    // b is forgotten once answered: it may be asked again.
    q.request('b', '/art/b.png', 64);
    expect([q.pending, be.calls.length]).toEqual([4, 4]);
  });

  it('answers "failed" after 300 ms and the real result when it comes, holding the slot meanwhile', async () => {
    const be = backEnd();
    const q = new PreviewQueue({ getPreview: be.getPreview, answer: (r) => answers.push(r) });
    for (const cid of ['slow', 'x', 'y', 'z']) q.request(cid, `/p/${cid}`, undefined);
    await vi.advanceTimersByTimeAsync(299);
    expect(answers).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(answers.map((a) => [a.cid, a.source])).toEqual([['slow', 'failed'], ['x', 'failed'], ['y', 'failed']]);
    expect(be.calls).toHaveLength(3);
    be.calls[0].settle('/cache/SLOW.ICON.PNG');
    await vi.advanceTimersByTimeAsync(0);
    expect(answers.at(-1)).toEqual({ cid: 'slow', url: 'asset://localhost/cache/SLOW.ICON.PNG', source: 'icon' });
    expect(be.calls.map((c) => c.path).at(-1)).toBe('/p/z');
  });

  it.each([
    ['a rejection', new Error('boom')],
    ['a null answer', null],
    ['an empty answer', ''],
  ])('%s answers "failed" once, without waiting for the timer', async (_what, reply) => {
    const be = backEnd();
    const q = new PreviewQueue({ getPreview: be.getPreview, answer: (r) => answers.push(r) });
    q.request('k', '/p', 0);
    be.calls[0].settle(reply as string | null | Error);
    await vi.advanceTimersByTimeAsync(1000);
    expect(answers).toEqual([{ cid: 'k', url: '', source: 'failed' }]);
    expect(q.pending).toBe(0);
  });

  it.each([
    ['', '/p', 128, 0],
    ['k', '', 128, 0],
    ['k', '/p', 0, 1],
    ['k', '/p', 'x', 1],
    [7, '/p', 256, 1],
  ])('request(%j, %j, %j) starts %i calls', (cid, path, px, n) => {
    const be = backEnd();
    new PreviewQueue({ getPreview: be.getPreview, answer: () => {} }).request(cid, path, px);
    expect(be.calls).toHaveLength(n);
    if (n) expect(be.calls[0].px).toBe(typeof px === 'number' && px ? px : 128);
  });
});

describe('previewResult', () => {
  it('turns a back-slashed path into a local-file address', () => {
    expect(previewResult('c', 'C:\\Users\\ana\\thumbs\\k 1.png')).toEqual({
      cid: 'c', url: 'asset://localhost/C%3A/Users/ana/thumbs/k%201.png', source: 'shell',
    });
  });
});
