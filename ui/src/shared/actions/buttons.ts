// Store actions that edit the dock's button list: from the dock itself (its menu, dragging) and
// from the settings window's Add. Every change is written by the debounced save. Pure but for the
// store; nothing here fails.

import type { ButtonConfig, WindowPosition } from '../client/records';
import { nextButtonId } from '../store/configDocument';
import type { PendingButton } from '../store/state';
import type { StoreCore } from '../store/store';

export const OFFSET_STEP = 55;

// The separator the menu and the settings window add alike.
export const SEPARATOR_BUTTON: PendingButton = { type: 'extras', action: 'separator', label: '|', emoji: '|' };

// The next button of a list: id one above the greatest (1 in an empty list: `nextButtonId`),
// offset the last button's moved one step right ((55, 0) when the last button has none or there
// is none). The list may come straight from the settings file, so ids and offsets that are not
// numbers are passed over.
export function appendedButton<P extends object>(list: readonly ButtonConfig[], p: P): P & { id: number; offset: WindowPosition } {
  const id = nextButtonId(list);
  const last = list[list.length - 1]?.offset;
  const offset: WindowPosition = last && Number.isFinite(last.x) && Number.isFinite(last.y)
    ? { x: last.x + OFFSET_STEP, y: last.y }
    : { x: OFFSET_STEP, y: 0 };
  return { ...p, id, offset };
}

export function setButtons(core: StoreCore, next: ButtonConfig[]): void {
  core.set({ buttons: next });
  core.saveConfig();
}

export function addButton(core: StoreCore, p: PendingButton): void {
  const list = core.get().buttons;
  setButtons(core, [...list, appendedButton(list, p)]);
}

export function removeButton(core: StoreCore, id: number): void {
  setButtons(core, core.get().buttons.filter((b) => b.id !== id));
}

export function updateButton(core: StoreCore, id: number, changes: Partial<ButtonConfig>): void {
  setButtons(core, core.get().buttons.map((b) => (b.id === id ? { ...b, ...changes } : b)));
}

// An index out of range moves nothing; the target is clamped into the list.
export function reorderButtons(core: StoreCore, from: number, to: number): void {
  const list = [...core.get().buttons];
  if (from < 0 || from >= list.length) return;
  const [moved] = list.splice(from, 1);
  list.splice(Math.max(0, Math.min(to, list.length)), 0, moved);
  setButtons(core, list);
}

// The first button of a first run, at the bar's start; the dock counts as configured from then.
export function configureFirstButton(core: StoreCore, p: PendingButton): void {
  core.set({ buttons: [{ ...p, id: 1, offset: { x: 0, y: 0 } }], configured: true, isFirstRun: false });
  core.saveConfig();
}

export const buttonListActions = { addButton, removeButton, updateButton, reorderButtons, configureFirstButton };
