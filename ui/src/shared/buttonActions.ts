// The action texts of dock buttons as data: which kind an action names, and the settings that
// the clock, timer and alarm actions carry ("clock:12", "timer:300:mute", "alarm:07:30"). Shared
// by the dock, the context menu and the store's menu actions, so the three read an action alike.
// Pure; never throws: a malformed text reads as its documented fallback.

export const DEFAULT_TIMER_SECONDS = 300;
export const DEFAULT_ALARM_TEXT = '09:00';
export const MUTE_SUFFIX = ':mute';

export type TimeKind = 'clock' | 'timer' | 'alarm';
export type ActionKind = TimeKind | 'shortcut' | 'other';

// The kind an action names by itself (the dock also looks at the record's type and flags).
export function actionKind(action: string): ActionKind {
  if (action === 'clock' || action.startsWith('clock:') || action.startsWith('clockdate')) return 'clock';
  if (action.startsWith('timer:')) return 'timer';
  if (action.startsWith('alarm:')) return 'alarm';
  if (action.startsWith('shortcut:')) return 'shortcut';
  return 'other';
}

export const isMuted = (action: string): boolean => action.endsWith(MUTE_SUFFIX);

// The shortcut id of a "shortcut:" action, the text after the prefix.
export const shortcutIdOf = (action: string): string => action.slice('shortcut:'.length);

export const clockIs12h = (action: string): boolean => action.endsWith(':12');
export const clockHasDate = (action: string): boolean => action.startsWith('clockdate');
export const clockStem = (action: string): 'clock' | 'clockdate' => (clockHasDate(action) ? 'clockdate' : 'clock');

// The duration of a timer action: the decimal digits right after "timer:", 300 when there are none.
export function timerSeconds(action: string): number {
  const m = /^timer:(\d+)/.exec(action);
  return m ? Number(m[1]) : DEFAULT_TIMER_SECONDS;
}

export function timerAction(seconds: number, muted: boolean): string {
  return `timer:${seconds}${muted ? MUTE_SUFFIX : ''}`;
}

// The time text right after "alarm:" as written (one or two digits, a colon, two digits), or
// "09:00" when there is none.
export function alarmTimeText(action: string): string {
  const m = /^alarm:(\d{1,2}:\d{2})/.exec(action);
  return m ? m[1] : DEFAULT_ALARM_TEXT;
}

export function alarmAction(timeText: string, muted: boolean): string {
  return `alarm:${timeText}${muted ? MUTE_SUFFIX : ''}`;
}

// The alarm's hour and minute as the dock rings it: an hour outside 0..23 becomes 9, a minute
// outside 0..59 becomes 0, and a text that does not match gives 9:00.
export function alarmTime(action: string): { hour: number; minute: number } {
  const m = /^alarm:(\d{1,2}):(\d{2})/.exec(action);
  if (!m) return { hour: 9, minute: 0 };
  const hour = Number(m[1]);
  const minute = Number(m[2]);
  return { hour: hour <= 23 ? hour : 9, minute: minute <= 59 ? minute : 0 };
}

// A 24-hour time as the menu and the store accept it: two-digit hours 00..23, a colon, two-digit
// minutes 00..59.
export const isHHMM = (text: unknown): text is string =>
  typeof text === 'string' && /^([01]\d|2[0-3]):[0-5]\d$/.test(text);

export const pad2 = (n: number): string => String(n).padStart(2, '0');
