// The clock's texts and the timer's and alarm's state machines, as pure functions of the wall
// clock (milliseconds since the epoch). The buttons keep the state and call these on clicks and
// ticks; remaining time is always recomputed from the end time, never counted in ticks, so a late
// tick still shows the right value.

// ---- clock ------------------------------------------------------------------------------------

const formats = new Map<string, { time: Intl.DateTimeFormat; date: Intl.DateTimeFormat }>();

function formatsFor(language: string, twelve: boolean) {
  const key = `${language}|${twelve}`;
  let f = formats.get(key);
  if (!f) {
    const make = (locale: string | undefined) => ({
      time: new Intl.DateTimeFormat(locale, { hour: '2-digit', minute: '2-digit', hourCycle: twelve ? 'h12' : 'h23' }),
      date: new Intl.DateTimeFormat(locale, { weekday: 'short', day: 'numeric', month: 'short' }),
    });
    try {
      f = make(language || undefined);
    } catch {
      f = make(undefined); // a language the engine cannot name: its own locale
    }
    formats.set(key, f);
  }
  return f;
}

// The time (two-digit hour and minute, 12- or 24-hour) and the date (short weekday, day, short
// month) in the locale of `language`.
export function clockTexts(now: Date, language: string, twelve: boolean): { time: string; date: string } {
  const f = formatsFor(language, twelve);
  return { time: f.time.format(now), date: f.date.format(now) };
}

// ---- timer ------------------------------------------------------------------------------------

export interface TimerState {
  remaining: number; // whole seconds, R
  running: boolean;
  finished: boolean;
  endAt: number; // E; 0 while not running
}

export const FINISHED_LOOK_MS = 3000;
export const TIMER_TICK_MS = 250;

export const timerIdle = (duration: number): TimerState => ({ remaining: duration, running: false, finished: false, endAt: 0 });

const secondsLeft = (endAt: number, now: number) => Math.max(0, Math.ceil((endAt - now) / 1000));

// A click: a finished timer returns to its full duration, a running one pauses, any other starts
// or resumes.
export function timerClick(s: TimerState, duration: number, now: number): TimerState {
  if (s.finished) return timerIdle(duration);
  if (s.running) return { ...s, remaining: secondsLeft(s.endAt, now), endAt: 0, running: false };
  return { ...s, endAt: now + s.remaining * 1000, running: true };
}

// A tick while running; `ended` is true on the tick that reached 0.
export function timerTick(s: TimerState, now: number): { state: TimerState; ended: boolean } {
  if (!s.running) return { state: s, ended: false };
  const remaining = secondsLeft(s.endAt, now);
  if (remaining > 0) return { state: remaining === s.remaining ? s : { ...s, remaining }, ended: false };
  return { state: { remaining: 0, running: false, finished: true, endAt: 0 }, ended: true };
}

export type TimerLook = 'running' | 'paused' | 'finished' | null;

export function timerLook(s: TimerState, duration: number): TimerLook {
  if (s.running) return 'running';
  if (s.finished) return 'finished';
  return s.remaining < duration ? 'paused' : null;
}

// The bar's width in whole percent (rounded up, so only an ended timer shows an empty bar): a
// long timer's bar then changes every D / 100 seconds instead of at every tick, and the window
// is repainted only for the seconds shown.
export function fillPercent(remaining: number, duration: number): number {
  if (duration <= 0) return 0;
  return Math.min(100, Math.max(0, Math.ceil((remaining / duration) * 100)));
}

// ---- alarm ------------------------------------------------------------------------------------

export const DAY_MS = 86_400_000;
export const RING_MS = 60_000;
export const BEEP_EVERY_MS = 5_000;
export const ALARM_CHECK_MS = 1000;

export interface AlarmState {
  next: number; // N
  ringing: boolean;
  ringStart: number;
  lastBeep: number;
}

// Today at hour:minute:00.000 local time, or the same time on the next calendar day when that is
// not later than now.
export function nextRingAt(hour: number, minute: number, now: number): number {
  const d = new Date(now);
  d.setHours(hour, minute, 0, 0);
  if (d.getTime() <= now) {
    d.setDate(d.getDate() + 1);
    d.setHours(hour, minute, 0, 0);
  }
  return d.getTime();
}

export const alarmWaiting = (hour: number, minute: number, now: number): AlarmState => ({
  next: nextRingAt(hour, minute, now),
  ringing: false,
  ringStart: 0,
  lastBeep: 0,
});

// One check; `beep` asks for one beep now. While ringing it beeps every 5 s (unless muted) and
// stops after 60 s; reaching N starts ringing and moves N on by whole days past now (after a
// long sleep the alarm rings once, not once per missed day).
export function alarmCheck(s: AlarmState, now: number, muted: boolean): { state: AlarmState; beep: boolean } {
  if (s.ringing) {
    if (now - s.ringStart >= RING_MS) return { state: { ...s, ringing: false }, beep: false };
    if (!muted && now - s.lastBeep >= BEEP_EVERY_MS) return { state: { ...s, lastBeep: now }, beep: true };
    return { state: s, beep: false };
  }
  if (now < s.next) return { state: s, beep: false };
  let next = s.next + DAY_MS;
  while (next <= now) next += DAY_MS;
  return { state: { next, ringing: true, ringStart: now, lastBeep: now }, beep: !muted };
}
