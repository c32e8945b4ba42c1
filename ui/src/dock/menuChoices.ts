// The dock's context menu as store actions: opening it (menuWindow.ts) and carrying out each
// choice it sends back ("menu-action"): the look, positioning, separators, deleting and
// renaming buttons, the settings of a time button, the promoted shortcuts (promotedShortcuts.ts)
// and opening the settings window.
//
// Runs in window `main`. A choice that ends the menu closes it at once, before any background
// work of the choice; nothing here throws.

import {
  actionKind,
  alarmAction,
  alarmTimeText,
  clockStem,
  isHHMM,
  isMuted,
  shortcutIdOf,
  timerAction,
  timerSeconds,
} from '../shared/buttonActions';
import { SEPARATOR_BUTTON, addButton, removeButton, updateButton } from '../shared/actions/buttons';
import { setOpacity, setOrderMode, setShowNames, setSize, setTextSize, setTheme } from '../shared/actions/settings';
import { openConfigurator } from '../shared/actions/sideWindows';
import type { StoreCore } from '../shared/store/store';
import { requestTimerReset, setPositioning } from './dockActions';
import { closeContextMenu, showContextMenu } from './menuWindow';
import { renameShortcut, retargetShortcut, returnShortcut } from './promotedShortcuts';

export const OPEN_CONFIGURATOR_DELAY_MS = 100;

// A "shortcutReturn" / "shortcutTarget" value: {id, ...} or the id itself; '' when there is none.
function idOf(value: unknown): string {
  const id = typeof value === 'object' && value !== null ? (value as { id?: unknown }).id : value;
  return id === undefined || id === null ? '' : String(id);
}

// The menu at the logical point (x, y) for the button `buttonId`, its choices carried out here.
export function openContextMenu(core: StoreCore, x: number, y: number, buttonId?: number): Promise<void> {
  return showContextMenu(core, (action, value) => void handleMenuAction(core, action, value), x, y, buttonId);
}

// Carries out one choice of the context-menu window. Resolves once any background work of the
// choice has ended; the menu is closed before that where the choice closes it.
export async function handleMenuAction(core: StoreCore, action: string, value?: unknown): Promise<void> {
  const close = () => void closeContextMenu(core);
  const s = core.get();
  const selected = s.selectedButtonId === null ? undefined : s.buttons.find((b) => b.id === s.selectedButtonId);
  switch (action) {
    case 'setOpacity':
    case 'setSize': {
      const n = Number(value);
      if (!Number.isFinite(n)) return;
      if (action === 'setOpacity') setOpacity(core, n);
      else setSize(core, n);
      return;
    }
    case 'setTheme':
      if (value === 'light' || value === 'dark') await setTheme(core, value);
      return;
    case 'setShowNames':
      setShowNames(core, Boolean(value));
      return;
    case 'setTextSize':
      if (typeof value === 'string') setTextSize(core, value);
      return;
    case 'setOrderMode':
      if (typeof value === 'string') setOrderMode(core, value);
      return;
    case 'setPositioning':
      setPositioning(core, Boolean(value));
      close();
      return;
    case 'addSeparator':
      addButton(core, SEPARATOR_BUTTON);
      close();
      return;
    case 'delete':
      if (s.selectedButtonId !== null) {
        removeButton(core, s.selectedButtonId);
        core.set({ selectedButtonId: null });
      } else if (s.buttons.length > 0) {
        removeButton(core, s.buttons[s.buttons.length - 1].id);
      }
      close();
      return;
    case 'renameButton': {
      const name = typeof value === 'string' ? value.trim() : '';
      let work: Promise<unknown> | undefined;
      if (selected && name !== '') {
        if (actionKind(selected.action) === 'shortcut') {
          updateButton(core, selected.id, { label: name });
          work = renameShortcut(core, shortcutIdOf(selected.action), name);
        } else {
          updateButton(core, selected.id, { label: name, innerText: name });
        }
      }
      close();
      await work;
      return;
    }
    case 'shortcutReturn':
    case 'shortcutTarget': {
      const sid = idOf(value);
      if (sid === '') return;
      const work = action === 'shortcutReturn' ? returnShortcut(core, sid) : retargetShortcut(core, sid, value);
      close();
      await work;
      return;
    }
    case 'setClockFormat':
      if (selected && (value === '12' || value === '24')) {
        updateButton(core, selected.id, { action: `${clockStem(selected.action)}:${value}` });
      }
      return;
    case 'setTimerDuration': {
      const seconds = Math.round(Number(value));
      if (selected && Number.isFinite(seconds) && seconds >= 30 && seconds <= 5400) {
        updateButton(core, selected.id, { action: timerAction(seconds, isMuted(selected.action)) });
      }
      return;
    }
    case 'setTimerMute':
      if (selected && selected.action.startsWith('timer:')) {
        updateButton(core, selected.id, { action: timerAction(timerSeconds(selected.action), value === true) });
      }
      return;
    case 'setAlarmTime':
      if (selected && isHHMM(value)) {
        updateButton(core, selected.id, { action: alarmAction(value, isMuted(selected.action)) });
      }
      return;
    case 'setAlarmMute':
      if (selected && selected.action.startsWith('alarm:')) {
        updateButton(core, selected.id, { action: alarmAction(alarmTimeText(selected.action), value === true) });
      }
      return;
    case 'resetTimer':
      if (s.selectedButtonId !== null) requestTimerReset(core, s.selectedButtonId);
      return;
    case 'openConfigurator':
      close();
      setTimeout(() => void openConfigurator(core), OPEN_CONFIGURATOR_DELAY_MS);
      return;
    default:
      return;
  }
}

export const contextMenuActions = { openContextMenu, closeContextMenu, handleMenuAction };
