import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createFrameKeeper, SETTLE_MS } from './startupFrame';

function setup(busy = () => false) {
  const calls: string[] = [];
  const frames: (() => void)[] = [];
  let releaseSave: () => void = () => {};
  const keeper = createFrameKeeper({
    framePainted: async () => void calls.push('painted'),
    frameSettled: async () => void calls.push('settled'),
    flushSave: () => {
      calls.push('flush');
      return new Promise<void>((r) => (releaseSave = r));
    },
    busy,
    nextFrame: (fn) => void frames.push(fn),
  });
  const runFrame = () => frames.shift()?.();
  return { keeper, calls, runFrame, releaseSave: () => releaseSave() };
}

describe('the start-up frame keeper', () => {
  beforeEach(() => void vi.useFakeTimers());
  afterEach(() => void vi.useRealTimers());

  it('reports the first paint once, two animation frames after the bar is ready', async () => {
    const { keeper, calls, runFrame } = setup();
    keeper.painted();
    keeper.painted();
    runFrame();
    expect(calls).toEqual([]);
    runFrame();
    await vi.advanceTimersByTimeAsync(0);
    expect(calls).toEqual(['painted']);
    runFrame();
    expect(calls).toEqual(['painted']);
  });

  it('keeps one picture after a burst of changes, once the waiting save is written', async () => {
    const { keeper, calls, releaseSave } = setup();
    keeper.changed();
    await vi.advanceTimersByTimeAsync(SETTLE_MS - 1);
    keeper.changed();
    await vi.advanceTimersByTimeAsync(SETTLE_MS - 1);
    expect(calls).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(calls).toEqual(['flush']);
    releaseSave();
    await vi.advanceTimersByTimeAsync(0);
    expect(calls).toEqual(['flush', 'settled']);
  });

  it('waits while the dock is busy, and keeps nothing once stopped', async () => {
    let busy = true;
    const { keeper, calls, releaseSave } = setup(() => busy);
    keeper.changed();
    await vi.advanceTimersByTimeAsync(3 * SETTLE_MS);
    expect(calls).toEqual([]);
    busy = false;
    await vi.advanceTimersByTimeAsync(SETTLE_MS);
    releaseSave();
    await vi.advanceTimersByTimeAsync(0);
    expect(calls).toEqual(['flush', 'settled']);
    keeper.changed();
    keeper.stop();
    await vi.advanceTimersByTimeAsync(2 * SETTLE_MS);
    expect(calls).toEqual(['flush', 'settled']);
  });
});
