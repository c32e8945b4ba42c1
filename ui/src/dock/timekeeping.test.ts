import { describe, expect, it } from 'vitest';
import { alarmTime, alarmTimeText, timerSeconds } from '../shared/buttonActions';
import { formatRemaining } from '../shared/components/timeTexts';
import {
  DAY_MS,
  alarmCheck,
  alarmWaiting,
  clockTexts,
  fillPercent,
  nextRingAt,
  timerClick,
  timerIdle,
  timerLook,
  timerTick,
  type AlarmState,
} from './timekeeping';

describe('timer', () => {
  it.each([
    ['timer:', 300, '5:00'],
    ['timer:90', 90, '1:30'],
    ['timer:45:mute', 45, '0:45'],
    ['timer:5400', 5400, '90:00'],
    ['timer:abc', 300, '5:00'],
  ])('%s runs %i s and shows %s', (action, seconds, shown) => {
    expect(timerSeconds(action)).toBe(seconds);
    expect(formatRemaining(timerSeconds(action))).toBe(shown);
  });

  it('pauses on the whole seconds left, rounded up, and resumes from them', () => {
    const t0 = 1_000_000;
    let s = timerClick(timerIdle(300), 300, t0);
    expect(s).toMatchObject({ running: true, endAt: t0 + 300_000 });
    s = timerClick(s, 300, t0 + 61_200); // 238.8 s left
    expect(s).toEqual({ remaining: 239, running: false, finished: false, endAt: 0 });
    expect(formatRemaining(s.remaining)).toBe('3:59');
    expect(timerLook(s, 300)).toBe('paused');
    s = timerClick(s, 300, t0 + 100_000);
    expect(s.endAt).toBe(t0 + 100_000 + 239_000);
  });

  it('counts from the end time, so a late tick shows the right value, and ends once at 0', () => {
    const t0 = 0;
    let s = timerClick(timerIdle(3), 3, t0);
    let r = timerTick(s, 1_700); // a tick 1.7 s late
    expect(r).toMatchObject({ ended: false, state: { remaining: 2 } });
    r = timerTick(r.state, 3_000);
    expect(r.ended).toBe(true);
    expect(r.state).toEqual({ remaining: 0, running: false, finished: true, endAt: 0 });
    expect(timerLook(r.state, 3)).toBe('finished');
    expect(fillPercent(r.state.remaining, 3)).toBe(0);
    expect(timerTick(r.state, 4_000).ended).toBe(false);
    // A click while finished restores the full duration at once.
    s = timerClick(r.state, 3, 4_000);
    expect(s).toEqual(timerIdle(3));
    expect(timerLook(s, 3)).toBeNull();
  });

  it('draws the bar in whole percent, empty only at the end, within 0..100', () => {
    expect([150, 299, 1, 0, 400].map((r) => fillPercent(r, 300))).toEqual([50, 100, 1, 0, 100]);
    expect(fillPercent(5, 0)).toBe(0);
    // A 90-minute timer changes its bar once every 54 s, not at every tick.
    const widths = new Set(Array.from({ length: 53 }, (_, i) => fillPercent(5399 - i, 5400)));
    expect(widths.size).toBe(1);
  });
});

describe('alarm', () => {
  it.each([
    ['alarm:7:05', 7, 5, '7:05'],
    ['alarm:07:30:mute', 7, 30, '07:30'],
    ['alarm:25:10', 9, 10, '25:10'],
    ['alarm:10:75', 10, 0, '10:75'],
    ['alarm:', 9, 0, '09:00'],
    ['alarm:7h', 9, 0, '09:00'],
  ])('%s rings at %i:%i (menu text %s)', (action, hour, minute, text) => {
    expect(alarmTime(action)).toEqual({ hour, minute });
    expect(alarmTimeText(action)).toBe(text);
  });

  it('set at 10:30:20 to 10:30 next rings tomorrow; set to 10:31 rings today', () => {
    const now = new Date(2024, 0, 5, 10, 30, 20).getTime();
    expect(nextRingAt(10, 30, now)).toBe(new Date(2024, 0, 6, 10, 30, 0).getTime());
    expect(nextRingAt(10, 31, now)).toBe(new Date(2024, 0, 5, 10, 31, 0).getTime());
  });

  function ring(muted: boolean, clickAt?: number) {
    const start = new Date(2024, 0, 5, 7, 0, 0).getTime();
    let s: AlarmState = alarmWaiting(7, 0, start - 500);
    const beeps: number[] = [];
    let ringingUntil = -1;
    for (let t = start - 1000; t <= start + 70_000; t += 1000) {
      if (clickAt !== undefined && t === start + clickAt && s.ringing) s = { ...s, ringing: false };
      const r = alarmCheck(s, t, muted);
      s = r.state;
      if (r.beep) beeps.push((t - start) / 1000);
      if (s.ringing) ringingUntil = (t - start) / 1000;
    }
    return { beeps, ringingUntil, next: s.next - start };
  }

  it('beeps at 0, 5 ... 55 s, stops ringing at 60 s and waits a day', () => {
    expect(ring(false)).toEqual({ beeps: [0, 5, 10, 15, 20, 25, 30, 35, 40, 45, 50, 55], ringingUntil: 59, next: DAY_MS });
  });

  it('a muted alarm rings without sound, and a click silences it', () => {
    expect(ring(true)).toMatchObject({ beeps: [], ringingUntil: 59 });
    expect(ring(false, 12_000)).toMatchObject({ beeps: [0, 5, 10], ringingUntil: 11 });
  });

  it('after a long sleep rings once and moves on to the next day to come', () => {
    const set = new Date(2024, 0, 5, 7, 0, 0).getTime();
    const s: AlarmState = { next: set, ringing: false, ringStart: 0, lastBeep: 0 };
    const r = alarmCheck(s, set + 3 * DAY_MS + 60_000, false);
    expect(r.beep).toBe(true);
    expect(r.state.next).toBe(set + 4 * DAY_MS);
  });
});

describe('clock', () => {
  const at = (h: number, m: number) => new Date(2026, 0, 5, h, m);
  it.each([
    ['en', false, at(9, 5), '09:05'],
    ['en', false, at(0, 30), '00:30'],
    ['en', true, at(9, 5), '09:05 AM'],
    ['en', true, at(21, 5), '09:05 PM'],
    ['es', false, at(0, 30), '00:30'],
  ])('%s %s at %s shows %s', (language, twelve, now, time) => {
    expect(clockTexts(now, language, twelve).time.replace(/\s/g, ' ')).toBe(time);
  });

  it('writes the date with the short weekday, day and short month', () => {
    expect(clockTexts(at(9, 5), 'en', false).date).toBe('Mon, Jan 5');
    expect(clockTexts(at(9, 5), 'ja', false).date).toContain('1月5日');
  });

  it('falls back to the engine locale for a language it cannot name', () => {
    expect(clockTexts(at(9, 5), '', false).time).toMatch(/09.05/);
    expect(() => clockTexts(at(9, 5), 'not a locale!', true)).not.toThrow();
  });
});
