import { describe, expect, it } from 'vitest';
import type { MenuSnapshot } from '../shared/events';
import { describeSnapshot, fitMenu, menuSections, sizeIndex } from './menuModel';

const snap = (buttons: [number, string][], selectedButtonId: number | null): MenuSnapshot => ({
  theme: 'dark', opacity: 0.85, size: 1, showNames: true, textSize: 'medium', orderMode: 'ctrlDrag',
  buttons: buttons.map(([id, action]) => ({ id, action, label: `L${id}` })), selectedButtonId, language: 'en',
});

describe('menu sections per snapshot', () => {
  it.each([
    ['the ghost button, no buttons', snap([], null), { time: false, shortcut: false, order: false, rename: false }],
    ['one button', snap([[1, 'key:b']], 1), { time: false, shortcut: false, order: false, rename: true }],
    ['a separator', snap([[1, 'key:b'], [2, 'separator']], 2), { time: false, shortcut: false, order: true, rename: false }],
    ['a clock', snap([[1, 'clockdate:12'], [2, 'x']], 1), { time: true, shortcut: false, order: true, rename: true }],
    ['a shortcut', snap([[1, 'shortcut:77']], 1), { time: false, shortcut: true, order: false, rename: true }],
    ['a stale selection', snap([[1, 'timer:60']], 9), { time: false, shortcut: false, order: false, rename: false }],
  ])('%s', (_, s, sections) => {
    expect(menuSections(s)).toEqual(sections);
  });

  it('reads the selected action', () => {
    expect(describeSnapshot(snap([[1, 'timer:45:mute']], 1))).toMatchObject({ kind: 'timer', timerSeconds: 45, muted: true });
    expect(describeSnapshot(snap([[1, 'alarm:xx']], 1))).toMatchObject({ alarmText: '09:00', alarmHour: 9, alarmMinute: 0 });
    expect(describeSnapshot(snap([[1, 'clockdate']], 1))).toMatchObject({ clock12: false, clockStem: 'clockdate' });
    expect(describeSnapshot(snap([[1, 'shortcut:s-7']], 1)).shortcutId).toBe('s-7');
    expect([0.7, 1, 1.3, 2].map(sizeIndex)).toEqual([0, 1, 2, 0]);
  });
});

describe('the menu window on the monitor and off the dock', () => {
  const m = { L: 0, T: 0, R: 1920, B: 1080 };
  const size = { w: 250, h: 400 };

  it('stays 8 px inside the monitor near its right and bottom edges', () => {
    expect(fitMenu({ x: 1800, y: 900 }, size, m)).toEqual({ x: 1662, y: 672, h: 400 });
    expect(fitMenu({ x: -400, y: -9 }, size, { L: -1920, T: 0, R: 0, B: 1080 })).toEqual({ x: -400, y: 8, h: 400 });
  });

  it('opens 4 px below a dock at the top and 4 px above one at the bottom', () => {
    const top = { L: 800, T: 20, R: 1200, B: 100 };
    expect(fitMenu({ x: 905, y: 65 }, size, m, top)).toEqual({ x: 905, y: 104, h: 400 });
    const bottom = { L: 800, T: 980, R: 1200, B: 1060 };
    expect(fitMenu({ x: 905, y: 1025 }, size, m, bottom)).toEqual({ x: 905, y: 576, h: 400 });
  });

  // [what, monitor height, dock top and bottom, menu height, expected y and h]
  it.each([
    // Room below 258, above 238: below, cut to 258.
    ['a short monitor', 600, [250, 330], 400, { y: 334, h: 258 }],
    // The alarm's menu over a dock mid-screen on 1440 px: 668 on each side, below.
    ['the alarm menu on 1440 px', 1440, [680, 760], 741, { y: 764, h: 668 }],
    // The timer's menu on 1080 px with the dock a little low: above has 548, below 428.
    ['the timer menu on 1080 px', 1080, [560, 640], 642, { y: 8, h: 548 }],
    // Less than 120 px on either side: kept whole on the monitor, over the dock.
    ['no usable room', 300, [100, 200], 250, { y: 42, h: 250 }],
  ])('fitting on neither side (%s) takes the taller free side and scrolls, off the dock', (_, height, [dt, db], h, expected) => {
    const monitor = { L: 0, T: 0, R: 1920, B: height };
    const dock = { L: 800, T: dt, R: 1200, B: db };
    const at = fitMenu({ x: 900, y: db - 20 }, { w: 250, h }, monitor, dock);
    expect(at).toEqual({ x: 900, ...expected });
    if (expected.h < h) expect(at.y >= db + 4 || at.y + at.h <= dt - 4).toBe(true);
  });

  it('a menu away from the dock stays where it was put', () => {
    expect(fitMenu({ x: 100, y: 100 }, size, m, { L: 800, T: 20, R: 1200, B: 100 })).toEqual({ x: 100, y: 100, h: 400 });
  });
});
