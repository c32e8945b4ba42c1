// The clock, timer and alarm buttons. Their settings live in the action text; everything else
// (the remaining time, the next ring) is local to the button and starts over when the action
// changes or the dock restarts. Clocks and alarms share one 1 s ticker, running timers one
// 250 ms ticker; an idle timer has none. The beep's audio context is made on the first click or,
// for an alarm, at its first beep; the shell lets the dock's page sound without a click first
// (EngineOptions::sound_unasked), so an alarm rings aloud after a start nobody touched.
import { useEffect, useRef, useState } from 'preact/hooks';
import type { ButtonConfig } from '../shared/client/records';
import {
  alarmTime,
  clockHasDate,
  clockIs12h,
  isMuted,
  pad2,
  timerSeconds,
} from '../shared/buttonActions';
import { formatRemaining } from '../shared/components/timeTexts';
import { useStoreValue } from '../shared/store/useStore';
import { createAudioContext, playBeep, type BeepContext } from './beep';
import { ButtonFrame } from './ButtonFrame';
import { useOpenMenu } from './dockHooks';
import { every } from './ticker';
import {
  ALARM_CHECK_MS,
  FINISHED_LOOK_MS,
  TIMER_TICK_MS,
  alarmCheck,
  alarmWaiting,
  clockTexts,
  fillPercent,
  timerClick,
  timerIdle,
  timerLook,
  timerTick,
  type AlarmState,
  type TimerState,
} from './timekeeping';

export const CLOCK_TICK_MS = 1000;

// State kept both for drawing and for the ticks' callbacks, which must see the latest value.
function useLatest<T>(initial: () => T): [T, () => T, (next: T) => void] {
  const [value, setValue] = useState(initial);
  const ref = useRef(value);
  const set = (next: T) => {
    if (next === ref.current) return;
    ref.current = next;
    setValue(next);
  };
  return [value, () => ref.current, set];
}

function useAudio() {
  const ctx = useRef<BeepContext | undefined>(undefined);
  return {
    ensure: () => (ctx.current ??= createAudioContext()),
    current: () => ctx.current,
  };
}

export function ClockButton({ b }: { b: ButtonConfig }) {
  const openMenu = useOpenMenu();
  const language = useStoreValue((s) => s.language);
  const twelve = clockIs12h(b.action);
  const withDate = clockHasDate(b.action);
  const [texts, getTexts, setTexts] = useLatest(() => clockTexts(new Date(), language, twelve));
  useEffect(() => {
    const update = () => {
      const next = clockTexts(new Date(), language, twelve);
      const cur = getTexts();
      if (next.time !== cur.time || next.date !== cur.date) setTexts(next);
    };
    update();
    return every(CLOCK_TICK_MS, update);
  }, [language, twelve]);
  return (
    <ButtonFrame name={b.label}>
      <button
        class={`dock-btn system clock-btn${withDate ? ' clockdate-btn' : ''}`}
        title={b.label}
        onClick={(e) => e.stopPropagation()}
        onContextMenu={(e) => openMenu(e, b.id)}
      >
        <div class="btn-content">
          <span class="clock-time">{texts.time}</span>
          {withDate && <span class="clock-date">{texts.date}</span>}
        </div>
      </button>
    </ButtonFrame>
  );
}

export function TimerButton({ b }: { b: ButtonConfig }) {
  const openMenu = useOpenMenu();
  const duration = timerSeconds(b.action);
  const muted = useRef(isMuted(b.action));
  muted.current = isMuted(b.action);
  const audio = useAudio();
  const [state, current, setState] = useLatest<TimerState>(() => timerIdle(duration));
  const resetSeq = useStoreValue((s) => s.timerResetSeq);
  const resetId = useStoreValue((s) => s.timerResetId);

  const first = useRef(true);
  useEffect(() => {
    if (first.current) {
      first.current = false;
      return;
    }
    setState(timerIdle(duration));
  }, [b.action]);

  useEffect(() => {
    if (resetSeq > 0 && resetId === b.id) setState(timerIdle(duration));
  }, [resetSeq]);

  useEffect(() => {
    if (!state.running) return;
    const tick = () => {
      const { state: next, ended } = timerTick(current(), Date.now());
      setState(next);
      const ctx = audio.current();
      if (ended && !muted.current && ctx) playBeep(ctx);
    };
    tick();
    return every(TIMER_TICK_MS, tick);
  }, [state.running]);

  useEffect(() => {
    if (!state.finished) return;
    const timer = setTimeout(() => setState(timerIdle(duration)), FINISHED_LOOK_MS);
    return () => clearTimeout(timer);
  }, [state.finished, duration]);

  const onClick = (e: MouseEvent) => {
    e.stopPropagation();
    audio.ensure();
    setState(timerClick(current(), duration, Date.now()));
  };

  const look = timerLook(state, duration);
  return (
    <ButtonFrame name={b.label}>
      <button
        class={`dock-btn system timer-btn${look ? ` ${look}` : ''}`}
        title={b.label}
        onClick={onClick}
        onContextMenu={(e) => openMenu(e, b.id)}
      >
        <div class="btn-content">
          <span class="timer-time">{formatRemaining(state.remaining)}</span>
          <div class="timer-track">
            <div class="timer-fill" style={{ width: `${fillPercent(state.remaining, duration)}%` }} />
          </div>
        </div>
      </button>
    </ButtonFrame>
  );
}

export function AlarmButton({ b }: { b: ButtonConfig }) {
  const openMenu = useOpenMenu();
  const { hour, minute } = alarmTime(b.action);
  const muted = isMuted(b.action);
  const audio = useAudio();
  const [state, current, setState] = useLatest<AlarmState>(() => alarmWaiting(hour, minute, Date.now()));

  const first = useRef(true);
  useEffect(() => {
    if (first.current) {
      first.current = false;
      return;
    }
    setState(alarmWaiting(hour, minute, Date.now()));
  }, [hour, minute]);

  useEffect(() => {
    const check = () => {
      const { state: next, beep } = alarmCheck(current(), Date.now(), muted);
      setState(next);
      if (beep) {
        const ctx = audio.ensure();
        if (ctx) playBeep(ctx);
      }
    };
    check();
    return every(ALARM_CHECK_MS, check);
  }, [b.action, state.ringing]);

  const onClick = (e: MouseEvent) => {
    e.stopPropagation();
    audio.ensure();
    const s = current();
    if (s.ringing) setState({ ...s, ringing: false });
  };

  return (
    <ButtonFrame name={b.label}>
      <button
        class={`dock-btn system alarm-btn${state.ringing ? ' ringing' : ''}`}
        title={b.label}
        onClick={onClick}
        onContextMenu={(e) => openMenu(e, b.id)}
      >
        <div class="btn-content">
          <span class="alarm-emoji">⏰</span>
          <span class="alarm-time">{`${pad2(hour)}:${pad2(minute)}`}</span>
        </div>
      </button>
    </ButtonFrame>
  );
}
