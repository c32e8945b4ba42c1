// The dock's side of the shell's start-up picture: the shell draws the dock's last settled frame
// from the moment the window maps until the page says it has painted, and keeps a new picture
// whenever the page says it has settled.
//
// - `painted` once the ready bar has been drawn: after two animation frames, so the frame that
//   holds the bar has reached the window before the picture gives way.
// - `changed` at every change of what the dock shows (a render, a store change, a resize); the
//   dock has settled `SETTLE_MS` after the last one, and then, once no save is waiting (the
//   picture is matched with the settings file), the shell takes the picture. While the dock is
//   busy (positioning, a drag) it has not settled: the check comes back later.
// Failures are ignored: the picture is a cache, and a dock without one starts as before.

export const SETTLE_MS = 1000;

export interface FrameKeeperDeps {
  framePainted(): Promise<unknown>;
  frameSettled(): Promise<unknown>;
  flushSave(): Promise<void>;
  busy(): boolean;
  nextFrame(fn: () => void): void;
}

export function createFrameKeeper(deps: FrameKeeperDeps) {
  let timer: ReturnType<typeof setTimeout> | undefined;
  let paintedOnce = false;
  let stopped = false;

  const settle = async () => {
    timer = undefined;
    if (stopped) return;
    if (deps.busy()) return changed();
    await deps.flushSave().catch(() => {});
    if (!stopped) await deps.frameSettled().catch(() => {});
  };

  function changed() {
    if (stopped) return;
    if (timer !== undefined) clearTimeout(timer);
    timer = setTimeout(() => void settle(), SETTLE_MS);
  }

  return {
    painted() {
      if (paintedOnce) return;
      paintedOnce = true;
      deps.nextFrame(() => deps.nextFrame(() => void deps.framePainted().catch(() => {})));
    },
    changed,
    stop() {
      stopped = true;
      if (timer !== undefined) clearTimeout(timer);
    },
  };
}
