// Store actions that edit the dock's button list: from the dock itself (its menu, dragging) and
// from the settings window's Add. Every change is written by the debounced save, as an edit of
// the list (store.ts): it is made again on the list the file holds when it is written, so a
// button another window added or changed meanwhile stays. Pure but for the store; nothing here
// fails.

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

function editButtons(core: StoreCore, change: (list: ButtonConfig[]) => ButtonConfig[]): void {
  core.edit('buttons', change);
  core.saveConfig();
}

export function addButton(core: StoreCore, p: PendingButton): void {
  editButtons(core, (list) => [...list, appendedButton(list, p)]);
}

export function removeButton(core: StoreCore, id: number): void {
  editButtons(core, (list) => list.filter((b) => b.id !== id));
}

export function updateButton(core: StoreCore, id: number, changes: Partial<ButtonConfig>): void {
  editButtons(core, (list) => list.map((b) => (b.id === id ? { ...b, ...changes } : b)));
}

// An index out of range moves nothing; the target is clamped into the list. The move is of the
// button at `from` now, wherever the list the file holds has it.
export function reorderButtons(core: StoreCore, from: number, to: number): void {
  const moving = core.get().buttons[from];
  if (from < 0 || !moving) return;
  editButtons(core, (list) => {
    const at = list.findIndex((b) => b.id === moving.id);
    if (at < 0) return list;
    const next = [...list];
    const [moved] = next.splice(at, 1);
    next.splice(Math.max(0, Math.min(to, next.length)), 0, moved);
    return next;
  });
}

// The first button of a first run, at the bar's start; the dock counts as configured from then.
export function configureFirstButton(core: StoreCore, p: PendingButton): void {
  core.set({ buttons: [{ ...p, id: 1, offset: { x: 0, y: 0 } }], configured: true, isFirstRun: false });
  core.saveConfig();
}

export const buttonListActions = { addButton, removeButton, updateButton, reorderButtons, configureFirstButton };
