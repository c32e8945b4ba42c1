import { describe, expect, it } from 'vitest';
import type { PendingButton } from '../../shared/store/state';
import {
  holdsAction,
  muteAlarm,
  muteTimer,
  pickAlarmTime,
  toggleAlarm,
  toggleTimer,
} from './selection';

const sys = (action: string): PendingButton => ({ type: 'system', action, label: action, emoji: '' });
const actions = (list: PendingButton[]) => list.map((b) => b.action);
const clock = sys('clock');

describe('timer and alarm in the selection', () => {
  it.each([
    // selection, chip action, resulting actions
    [[clock, sys('timer:60')], 'timer:60', ['clock']],
    [[clock, sys('timer:60')], 'timer:180', ['clock', 'timer:180']],
    [[sys('timer:60:mute')], 'timer:60', ['timer:60']], // another mute is another timer
    [[], 'timer:300:mute', ['timer:300:mute']],
  ])('a chip on %j gives %j', (selection, action, expected) =>
    expect(actions(toggleTimer(selection, sys(action)))).toEqual(expected),
  );

  it('the mute box rewrites the one timer or alarm in place', () => {
    const list = [sys('timer:300:mute'), clock, sys('alarm:9:05')];
    expect(actions(muteTimer(list, false))).toEqual(['timer:300', 'clock', 'alarm:9:05']);
    expect(actions(muteTimer([sys('timer:30')], true))).toEqual(['timer:30:mute']);
    expect(actions(muteAlarm(list, true))).toEqual(['timer:300:mute', 'clock', 'alarm:9:05:mute']);
    expect(actions(muteAlarm([sys('alarm:07:30:mute')], false))).toEqual(['alarm:07:30']);
  });

  it('a picked time moves the selected alarm, keeping its mute, or selects a new one', () => {
    const fresh = (a: string) => sys(a);
    expect(actions(pickAlarmTime([sys('alarm:09:00:mute')], '10:00', false, fresh))).toEqual(['alarm:10:00:mute']);
    expect(actions(pickAlarmTime([clock], '07:45', true, fresh))).toEqual(['clock', 'alarm:07:45:mute']);
    expect(actions(toggleAlarm([sys('alarm:07:45')], sys('alarm:07:45')))).toEqual([]);
    expect(actions(toggleAlarm([sys('alarm:07:45')], sys('alarm:08:00')))).toEqual(['alarm:08:00']);
  });

  it('a tool is marked with or without ":mute"', () => {
    expect(holdsAction([sys('timer:30:mute')], 'timer:30')).toBe(true);
    expect(holdsAction([sys('timer:300')], 'timer:30')).toBe(false);
    expect(holdsAction([{ ...sys('clock'), type: 'media' }], 'clock')).toBe(false);
  });
});
