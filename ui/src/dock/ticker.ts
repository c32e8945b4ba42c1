// One interval per period for every button that needs it: all clocks and alarms share one
// 1000 ms timer, all running timers one 250 ms timer, and a period with no subscriber has no
// timer at all, so an idle dock wakes only for what it shows.

type Tick = () => void;

const periods = new Map<number, { subscribers: Set<Tick>; timer: ReturnType<typeof setInterval> }>();

// Calls `fn` every `periodMs` until the returned function is called.
export function every(periodMs: number, fn: Tick): () => void {
  let entry = periods.get(periodMs);
  if (!entry) {
    const subscribers = new Set<Tick>();
    const timer = setInterval(() => {
      for (const tick of [...subscribers]) {
        try {
          tick();
        } catch (e) {
          console.error(e);
        }
      }
    }, periodMs);
    entry = { subscribers, timer };
    periods.set(periodMs, entry);
  }
  entry.subscribers.add(fn);
  return () => {
    const e = periods.get(periodMs);
    if (!e || !e.subscribers.delete(fn) || e.subscribers.size > 0) return;
    clearInterval(e.timer);
    periods.delete(periodMs);
  };
}

// For tests: the periods that have a running timer.
export const activePeriods = (): number[] => [...periods.keys()];
