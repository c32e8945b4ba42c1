// Store actions that add buttons to the dock. Each changes `buttons` (and the first-run flags)
// and schedules the debounced save; the caller decides whether to write at once as well.

import type { ButtonConfig } from '../client/records';
import type { PendingButton } from './state';
import type { StoreCore } from './store';

// The offset step between buttons, in logical pixels.
export const BUTTON_STEP = 55;

// The next button: id one above the greatest (1 in an empty list), offset the last button's
// moved one step right ((55, 0) when the last button has none or there is none).
export function appendedButton(buttons: readonly ButtonConfig[], pending: PendingButton): ButtonConfig {
  const id = buttons.reduce((max, b) => Math.max(max, b.id), 0) + 1;
  const last = buttons[buttons.length - 1]?.offset;
  const offset = last ? { x: last.x + BUTTON_STEP, y: last.y } : { x: BUTTON_STEP, y: 0 };
  return { ...pending, id, offset };
}

export function dockActions(core: StoreCore) {
  return {
    addButton(pending: PendingButton) {
      const buttons = core.get().buttons;
      core.set({ buttons: [...buttons, appendedButton(buttons, pending)] });
      core.saveConfig();
    },
    // The first button of a first run: the whole list, id 1 at (0, 0); the first run ends.
    configureFirstButton(pending: PendingButton) {
      core.set({
        buttons: [{ ...pending, id: 1, offset: { x: 0, y: 0 } }],
        configured: true,
        isFirstRun: false,
      });
      core.saveConfig();
    },
  };
}
