// The Utilities tab's rules over the selection of pending buttons: tools and clocks toggle;
// at most one timer and one alarm, whose mute flag and time can be changed in place. Pure: each
// takes the selection and answers the new one.
import type { PendingButton } from '../../shared/store/state';

export const TIMER_PRESETS = [
  { seconds: 30, chip: '0:30' },
  { seconds: 60, chip: '1:00' },
  { seconds: 180, chip: '3:00' },
  { seconds: 300, chip: '5:00' },
  { seconds: 600, chip: '10:00' },
  { seconds: 1500, chip: '25:00' },
] as const;

const MUTE = ':mute';
const withMute = (action: string, mute: boolean) => action + (mute ? MUTE : '');
const isSystem = (b: PendingButton) => b.type === 'system';
const isTimer = (b: PendingButton) => isSystem(b) && b.action.startsWith('timer:');
const isAlarm = (b: PendingButton) => isSystem(b) && b.action.startsWith('alarm:');

export const timerAction = (seconds: number, mute: boolean) => withMute(`timer:${seconds}`, mute);
export const alarmAction = (time: string, mute: boolean) => withMute(`alarm:${time}`, mute);

// A tool or clock button is marked while a system button with its action (muted or not) is
// selected; a timer chip likewise for its seconds.
export function holdsAction(selection: readonly PendingButton[], action: string): boolean {
  return selection.some((b) => isSystem(b) && (b.action === action || b.action === action + MUTE));
}

export function holdsExactly(selection: readonly PendingButton[], action: string): boolean {
  return selection.some((b) => isSystem(b) && b.action === action);
}

// Clicking a timer (or alarm) whose exact action is selected deselects every timer (alarm);
// any other one replaces them.
function toggleOne(
  selection: readonly PendingButton[],
  pending: PendingButton,
  sameKind: (b: PendingButton) => boolean,
): PendingButton[] {
  const rest = selection.filter((b) => !sameKind(b));
  return holdsExactly(selection, pending.action) ? rest : [...rest, pending];
}

export const toggleTimer = (selection: readonly PendingButton[], pending: PendingButton) =>
  toggleOne(selection, pending, isTimer);
export const toggleAlarm = (selection: readonly PendingButton[], pending: PendingButton) =>
  toggleOne(selection, pending, isAlarm);

// The mute box rewrites the selected timer in place: its seconds, then ":mute" when ticked.
export function muteTimer(selection: readonly PendingButton[], mute: boolean): PendingButton[] {
  return selection.map((b) => {
    if (!isTimer(b)) return b;
    const seconds = b.action.slice('timer:'.length).split(':')[0];
    return { ...b, action: withMute(`timer:${seconds}`, mute) };
  });
}

const ALARM_TIME = /^alarm:(\d{1,2}:\d{2})/;

// The mute box rewrites the selected alarm from its own time.
export function muteAlarm(selection: readonly PendingButton[], mute: boolean): PendingButton[] {
  return selection.map((b) => {
    const m = isAlarm(b) ? ALARM_TIME.exec(b.action) : null;
    return m ? { ...b, action: alarmAction(m[1], mute) } : b;
  });
}

// A time picked in the picker: the selected alarm takes it (keeping its mute), or a new alarm
// with the tab's mute flag is selected.
export function pickAlarmTime(
  selection: readonly PendingButton[],
  time: string,
  mute: boolean,
  fresh: (action: string) => PendingButton,
): PendingButton[] {
  if (!selection.some(isAlarm)) return [...selection, fresh(alarmAction(time, mute))];
  return selection.map((b) => (isAlarm(b) ? { ...b, action: alarmAction(time, b.action.endsWith(MUTE)) } : b));
}

// "HH:MM" -> [hour, minute]; the tab only ever holds valid times.
export function parseTime(text: string): [number, number] {
  const m = /^([01]\d|2[0-3]):([0-5]\d)$/.exec(text);
  return m ? [Number(m[1]), Number(m[2])] : [9, 0];
}
