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
    expect(fitMenu({ x: 1800, y: 900 }, size, m)).toEqual({ x: 1662, y: 672 });
    expect(fitMenu({ x: -400, y: -9 }, size, { L: -1920, T: 0, R: 0, B: 1080 })).toEqual({ x: -400, y: 8 });
  });

  it('opens 4 px below a dock at the top and 4 px above one at the bottom', () => {
    const top = { L: 800, T: 20, R: 1200, B: 100 };
    expect(fitMenu({ x: 905, y: 65 }, size, m, top)).toEqual({ x: 905, y: 104 });
    const bottom = { L: 800, T: 980, R: 1200, B: 1060 };
    expect(fitMenu({ x: 905, y: 1025 }, size, m, bottom)).toEqual({ x: 905, y: 576 });
  });

  it('on a monitor too short for either side, takes the side with more room, kept on the monitor', () => {
    const short = { L: 0, T: 0, R: 1920, B: 600 };
    const dock = { L: 800, T: 250, R: 1200, B: 330 };
    // Room below 262, above 238: below, brought back to 600 - 400 - 8.
    expect(fitMenu({ x: 900, y: 300 }, size, short, dock)).toEqual({ x: 900, y: 192 });
  });

  it('a menu away from the dock stays where it was put', () => {
    expect(fitMenu({ x: 100, y: 100 }, size, m, { L: 800, T: 20, R: 1200, B: 100 })).toEqual({ x: 100, y: 100 });
  });
});
