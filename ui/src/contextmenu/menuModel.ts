// What the context menu shows for a snapshot, and where its window goes: plain functions, so the
// view only draws and sends.
//
//   describeSnapshot  the selected button and the settings its action carries
//   menuSections      which groups of items the menu shows
//   fitMenu           the window's place and height: on the monitor with an 8 px margin, off
//                     the dock (cut to the room beside it, scrolling, when it fits nowhere)
import type { MenuSnapshot } from '../shared/events';
import type { Edges } from '../shared/windows/geometry';
import {
  actionKind,
  alarmTimeText,
  clockIs12h,
  clockStem,
  isMuted,
  shortcutIdOf,
  timerSeconds,
} from '../shared/buttonActions';
import { DOCK_SIZES } from '../shared/store/state';

export const TIMER_PRESETS = [30, 60, 180, 300, 600, 1500] as const;
export const TIMER_MIN = 30;
export const TIMER_MAX = 5400;
export const SIZES = DOCK_SIZES;

export type SelectedButton = MenuSnapshot['buttons'][number];

export interface MenuInfo {
  selected?: SelectedButton;
  renamable: boolean;
  kind: 'clock' | 'timer' | 'alarm' | 'shortcut' | null;
  clock12: boolean;
  clockStem: 'clock' | 'clockdate';
  timerSeconds: number;
  alarmText: string;
  alarmHour: number;
  alarmMinute: number;
  muted: boolean;
  shortcutId: string;
}

export function describeSnapshot(snap: MenuSnapshot): MenuInfo {
  const selected = snap.selectedButtonId === null ? undefined : snap.buttons.find((b) => b.id === snap.selectedButtonId);
  const action = selected?.action ?? '';
  const k = selected ? actionKind(action) : 'other';
  const alarmText = alarmTimeText(action);
  const [h, m] = alarmText.split(':').map((p) => Number(p));
  return {
    selected,
    renamable: selected !== undefined && action !== 'separator',
    kind: k === 'other' ? null : k,
    clock12: clockIs12h(action),
    clockStem: clockStem(action),
    timerSeconds: timerSeconds(action),
    alarmText,
    alarmHour: Number.isFinite(h) ? h : 0,
    alarmMinute: Number.isFinite(m) ? m : 0,
    muted: isMuted(action),
    shortcutId: k === 'shortcut' ? shortcutIdOf(action) : '',
  };
}

export interface MenuSections {
  time: boolean; // clock, timer or alarm settings
  shortcut: boolean;
  order: boolean; // only with more than one record, separators included
  rename: boolean;
}

export function menuSections(snap: MenuSnapshot, info = describeSnapshot(snap)): MenuSections {
  return {
    time: info.kind === 'clock' || info.kind === 'timer' || info.kind === 'alarm',
    shortcut: info.kind === 'shortcut',
    order: snap.buttons.length > 1,
    rename: info.renamable,
  };
}

// The size range's position: the index of the size in 0.7, 1, 1.3; the first for any other.
export function sizeIndex(size: number): number {
  const i = SIZES.indexOf(size as (typeof SIZES)[number]);
  return i < 0 ? 0 : i;
}

// The snapshot with the selected button's action replaced, for the menu's local echo.
export function withSelectedAction(snap: MenuSnapshot, action: string): MenuSnapshot {
  return {
    ...snap,
    buttons: snap.buttons.map((b) => (b.id === snap.selectedButtonId ? { ...b, action } : b)),
  };
}

export const MONITOR_MARGIN = 8;
export const DOCK_GAP = 4;
// Below this much room the menu would be a slit: it is kept whole on the monitor instead.
export const MIN_SCROLLING_HEIGHT = 120;

// The menu's top-left corner and the height its window gets, in logical pixels, starting from the
// click point `start`: kept on the monitor `m` with an 8 px margin, then moved off the dock
// (`dock`'s edges, when known): below it when there is room, else above it. A menu that fits on
// neither side takes the taller free side and is cut to it (it scrolls inside, `h` < size.h),
// never covering the dock.
export function fitMenu(
  start: { x: number; y: number },
  size: { w: number; h: number },
  m: Edges,
  dock?: Edges,
): { x: number; y: number; h: number } {
  const { w, h } = size;
  let { x, y } = start;
  if (x + w > m.R - MONITOR_MARGIN) x = m.R - w - MONITOR_MARGIN;
  if (y + h > m.B - MONITOR_MARGIN) y = m.B - h - MONITOR_MARGIN;
  if (x < m.L + MONITOR_MARGIN) x = m.L + MONITOR_MARGIN;
  if (y < m.T + MONITOR_MARGIN) y = m.T + MONITOR_MARGIN;
  if (!dock) return { x, y, h };
  const touches = (px: number, py: number) =>
    px < dock.R + DOCK_GAP && dock.L - DOCK_GAP < px + w && py < dock.B + DOCK_GAP && dock.T - DOCK_GAP < py + h;
  if (!touches(x, y)) return { x, y, h };
  x = Math.max(Math.min(start.x, m.R - w - MONITOR_MARGIN), m.L + MONITOR_MARGIN);
  const below = dock.B + DOCK_GAP;
  const above = dock.T - DOCK_GAP - h;
  const fits = (py: number) => py >= m.T + MONITOR_MARGIN && py + h <= m.B - MONITOR_MARGIN && !touches(x, py);
  if (fits(below)) return { x, y: below, h };
  if (fits(above)) return { x, y: above, h };
  // The free bands below and above the dock, inside the monitor's margin.
  const belowTop = Math.max(below, m.T + MONITOR_MARGIN);
  const aboveBottom = Math.min(dock.T - DOCK_GAP, m.B - MONITOR_MARGIN);
  const roomBelow = m.B - MONITOR_MARGIN - belowTop;
  const roomAbove = aboveBottom - (m.T + MONITOR_MARGIN);
  const room = Math.max(roomBelow, roomAbove);
  if (room < MIN_SCROLLING_HEIGHT) {
    const side = roomBelow >= roomAbove ? below : above;
    return { x, y: Math.max(Math.min(side, m.B - h - MONITOR_MARGIN), m.T + MONITOR_MARGIN), h };
  }
  const cut = Math.min(h, room);
  return roomBelow >= roomAbove ? { x, y: belowTop, h: cut } : { x, y: aboveBottom - cut, h: cut };
}
