// Store actions of the dock (window `main`): positioning mode and the window's auto-size, the
// dock's place and keeping it (and the other windows) on the monitors and the side windows off
// its bar, timer resets and the volume slider's calibration.
//
// Every change of a saved field is written by the debounced save. Nothing here throws to its
// caller except `initVolumeForSlider`, whose command failure the slider handles.

import type { WindowPosition } from '../shared/client/records';
import { nextFrame } from '../shared/nextFrame';
import { isNoPosition } from '../shared/store/state';
import type { StoreCore } from '../shared/store/store';
import { roundHalfUp, widestOn, type Rect } from '../shared/windows/geometry';
import { keepsOffDock } from '../shared/windows/records';

export const POSITIONING_RESIZE_MS = 50;
// The root's inner margin on each side of the bar, and the pin button's top margin.
export const DOCK_MARGIN = 12;
const PIN_MARGIN = 4;

// The document element the dock measures; none outside a page.
export interface DockDocument {
  querySelector(selector: string): Element | null;
}

const page = (): DockDocument | undefined => (globalThis as { document?: DockDocument }).document;

// Fits window `main` to the bar in the next frame, then puts the fitted window at its saved place
// or as near it as the monitors allow (a dock that grew past an edge comes back whole, one that
// shrank comes nearer its place). Resolves with the logical size asked for,
// or null when there was nothing to measure; failed window requests are ignored.
export function resizeDock(core: StoreCore): Promise<{ width: number; height: number } | null> {
  return new Promise((resolve) => {
    nextFrame(() => {
      const bar = page()?.querySelector('.toolbar') as HTMLElement | null | undefined;
      if (!bar) return resolve(null);
      void bar.offsetHeight; // one forced layout, then read
      const width = bar.scrollWidth;
      let height = bar.scrollHeight;
      const pin = page()?.querySelector('.positioning-fix-btn') as HTMLElement | null | undefined;
      if (pin) height += pin.offsetHeight + PIN_MARGIN;
      if (!(width > 0 && height > 0)) return resolve(null);
      const fitted = { width: width + DOCK_MARGIN, height: height + DOCK_MARGIN };
      core.deps.client.shell.windows
        .setSize(fitted)
        .catch(() => {})
        .then(() => keepDockOnScreen(core, true, fitted))
        .catch(() => {})
        .then(() => resolve(fitted));
    });
  });
}

export function setPositioning(core: StoreCore, on: boolean): void {
  core.set({ isPositioning: on });
  setTimeout(() => void resizeDock(core), POSITIONING_RESIZE_MS);
}

export const setPosition = (core: StoreCore, position: WindowPosition) => core.set({ position });

// Said once, after the dock's first fit to its bar and the placement that follows it: the
// start-up restore waits for it, since the windows it places beside the dock read the dock's
// window, which until then is the manifest's size, not the dock's.
export const setDockPlaced = (core: StoreCore) => core.set({ dockPlaced: true });

// Puts the dock on the monitors: at its saved place when `toSaved` and that place is on a
// monitor, else where it is; either brought onto the nearest monitor when some of the bar is off
// them. The saved place stays as the user left it (the dock goes back there once its monitor is
// back); only a move in positioning mode changes it. `size` (logical) stands for a size just
// asked for. Resolves with the dock's logical rectangle then and the widest the dock's window
// may be on the monitor it lies on (undefined when none is listed). Failures: rejected with the
// shell's error, the dock left where it is.
export async function placeDock(
  core: StoreCore, toSaved: boolean, size?: { width: number; height: number },
): Promise<{ rect: Rect; widest?: number }> {
  const p = core.get().position;
  let from: { x: number; y: number; physical?: boolean } | undefined;
  if (toSaved && !isNoPosition(p)) {
    from = typeof p.scaleFactor === 'number' && p.scaleFactor > 0
      ? { x: roundHalfUp(p.x * p.scaleFactor), y: roundHalfUp(p.y * p.scaleFactor), physical: true }
      : { x: p.x, y: p.y };
  }
  const { rect, home } = await core.deps.windows.keepOnMonitors(undefined, from, size);
  await clearTheBar(core, rect);
  return { rect, widest: home && widestOn(home) };
}

// Every window that keeps off the dock (`keepsOffDock`) and covers the dock's bar now goes beside
// the dock: after each placement of the dock (its start, each fit to a bar that grew, a new
// screen) the windows it came to lie under, or that came back over it, would take its clicks.
// `dock` (logical) is the dock's rectangle as just placed; read without it. Failures are
// ignored, each window left where it is.
export async function clearTheBar(core: StoreCore, dock?: Rect): Promise<void> {
  const { client, windows } = core.deps;
  const labels = await client.shell.windows.all().catch(() => [] as string[]);
  await Promise.all(labels.filter(keepsOffDock).map((l) => windows.keepOffDock(l, dock).catch(() => false)));
}

// `placeDock`, answering the widest the dock's window may be.
export const keepDockOnScreen = (core: StoreCore, toSaved: boolean, size?: { width: number; height: number }) =>
  placeDock(core, toSaved, size).then((d) => d.widest);

// After the monitors or the screen size changed: the dock as at the start (its saved place when
// that is on a monitor again), the windows that keep off the dock moved off its bar, and every
// other window brought onto the monitors where some of it is off them, away from the dock's bar.
// Resolves with the dock's widest window, as `keepDockOnScreen`; failures are ignored, each
// window left where it is.
export async function followMonitors(core: StoreCore): Promise<number | undefined> {
  const dock = await placeDock(core, true).catch(() => undefined);
  const labels = await core.deps.client.shell.windows.all().catch(() => [] as string[]);
  await Promise.all(
    labels
      .filter((l) => l !== 'main')
      .map((l) => core.deps.windows.keepOnMonitors(l, undefined, undefined, dock?.rect).catch(() => undefined)),
  );
  return dock?.widest;
}

export function requestTimerReset(core: StoreCore, id: number): void {
  core.set({ timerResetSeq: core.get().timerResetSeq + 1, timerResetId: id });
}

// The first time, the slider calibrates the system volume; afterwards it only reads it, from the
// stored level.
export async function initVolumeForSlider(core: StoreCore): Promise<number> {
  const cmd = core.deps.client.commands;
  const s = core.get();
  if (s.sliderCalibrated) {
    const level = await cmd.init_volume_readonly({ lastVolume: s.lastVolume });
    core.set({ lastVolume: level });
    return level;
  }
  const level = await cmd.init_volume();
  core.set({ sliderCalibrated: true, lastVolume: level });
  core.saveConfig();
  return level;
}

export function setLastVolume(core: StoreCore, level: number): void {
  core.set({ lastVolume: level });
  core.saveConfig();
}

export const dockActions = {
  setPositioning,
  setPosition,
  setDockPlaced,
  resizeDock,
  keepDockOnScreen,
  clearTheBar,
  followMonitors,
  requestTimerReset,
  initVolumeForSlider,
  setLastVolume,
};
