// Store actions of the dock (window `main`): positioning mode and the window's auto-size, the
// dock's place, timer resets and the volume slider's calibration.
//
// Every change of a saved field is written by the debounced save. Nothing here throws to its
// caller except `initVolumeForSlider`, whose command failure the slider handles.

import type { WindowPosition } from '../shared/client/records';
import { nextFrame } from '../shared/nextFrame';
import type { StoreCore } from '../shared/store/store';

export const POSITIONING_RESIZE_MS = 50;
// The root's inner margin on each side of the bar, and the pin button's top margin.
const DOCK_MARGIN = 12;
const PIN_MARGIN = 4;

// The document element the dock measures; none outside a page.
export interface DockDocument {
  querySelector(selector: string): Element | null;
}

const page = (): DockDocument | undefined => (globalThis as { document?: DockDocument }).document;

// Fits window `main` to the bar in the next frame. Resolves with the logical size asked for,
// or null when there was nothing to measure; a failed size request is ignored.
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
        .then(() => resolve(fitted));
    });
  });
}

export function setPositioning(core: StoreCore, on: boolean): void {
  core.set({ isPositioning: on });
  setTimeout(() => void resizeDock(core), POSITIONING_RESIZE_MS);
}

export const setPosition = (core: StoreCore, position: WindowPosition) => core.set({ position });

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
  resizeDock,
  requestTimerReset,
  initVolumeForSlider,
  setLastVolume,
};
