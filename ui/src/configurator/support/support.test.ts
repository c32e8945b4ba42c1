import { describe, expect, it } from 'vitest';
import type { SupportState } from '../../shared/client/records';
import { createSupportCache, goalFigures, goalFillStyle, goalHue, goalNumbers, SUPPORT_CACHE_MS } from './support';

const state = (raised: number, goal: number): SupportState => ({ raised, goal, donors: [], note: '', updatedAt: '', texts: {} });

describe('the funding goal', () => {
  it.each([
    [7.5, 0, '7.50 / 20 USD · 38%', false],
    [25, 20, '25.00 / 20 USD · 100%', true],
    [0, 50, '0.00 / 50 USD · 0%', false],
    [19.99, 20, '19.99 / 20 USD · 100%', true], // rounded up to 100 counts as reached
    [3, -5, '3.00 / 20 USD · 15%', false],
  ])('raised %d of %d shows %s', (raised, goal, text, reached) => {
    const f = goalFigures(state(raised, goal));
    expect(goalNumbers(f)).toBe(text);
    expect(f.reached).toBe(reached);
  });

  it('the bar is at least 4 % wide once loaded, empty before; its hue runs 0, 38, 142', () => {
    expect(goalFillStyle(state(0, 20), goalFigures(state(0, 20)))).toEqual({
      width: '4%', background: 'linear-gradient(90deg, hsl(0 78% 56%), hsl(12 78% 44%))',
    });
    expect(goalFillStyle(null, goalFigures(null)).width).toBe('0%');
    expect([0, 25, 50, 75, 100].map(goalHue)).toEqual([0, 19, 38, 90, 142]);
  });
});

describe('the support cache', () => {
  it('serves one fetch for 5 minutes and keeps no failure', async () => {
    let now = 1_000_000;
    const answers: (SupportState | Error)[] = [new Error('network'), state(1, 20), state(2, 20)];
    let fetches = 0;
    const get = createSupportCache(async () => {
      const a = answers[fetches++];
      if (a instanceof Error) throw a.message;
      return a;
    }, () => now);

    expect(await get()).toBeNull();
    expect((await get())?.raised).toBe(1); // the failure was not kept
    now += SUPPORT_CACHE_MS - 1;
    expect((await get())?.raised).toBe(1);
    expect(fetches).toBe(2);
    now += 1;
    expect((await get())?.raised).toBe(2);
    expect(fetches).toBe(3);
  });
});
