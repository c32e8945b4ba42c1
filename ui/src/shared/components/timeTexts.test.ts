import { describe, expect, it } from 'vitest';
import { timeText, to12, to24 } from './timeTexts';

describe('the alarm picker clock', () => {
  // From 21:30 (p.m.): picking 7 gives 19:30; a.m. then 07:30; minute 45 gives 07:45; 12 gives 00:45.
  it.each([
    [21, 7, true, 19],
    [19, 7, false, 7],
    [7, 12, false, 0],
    [12, 12, true, 12],
    [0, 1, false, 1],
  ])('hour %i, cell %i (p.m. %s) picks %i', (_hour, cell, pm, expected) => expect(to24(cell, pm)).toBe(expected));

  it.each([
    [0, 12], [12, 12], [13, 1], [23, 11], [9, 9],
  ])('hour %i shows as %i', (hour, shown) => expect(to12(hour)).toBe(shown));

  it('writes two digits each', () => expect(timeText(7, 5)).toBe('07:05'));
});
