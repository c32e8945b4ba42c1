// Store actions of the dock (window `main`): editing the button list, positioning mode and the
// window's auto-size, the context menu's choices (`handleMenuAction`), timer resets and the
// volume slider's calibration.
//
// Every change of a saved field is written by the debounced save unless noted. The three
// operations on promoted drawer shortcuts (rename, return, new target) write the settings
// document themselves (read, change, write whole, "config-updated") and run in the background:
// the menu is closed at once. Their failures are logged with the drawer's texts and leave the
// file as it was. Nothing here throws to its caller except `initVolumeForSlider`, whose command
// failure the slider handles.

import type { AppConfig, ButtonConfig, ShortcutFolder, Shortcut, WindowPosition } from '../client/records';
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
} from '../buttonActions';
import { nextFrame } from '../nextFrame';
import { classifyShortcut, shortcutKindEmoji } from '../shortcuts';
import { textFor } from '../texts/lookup';
import { buildConfigDocument, diskCopy } from './configDocument';
import type { PendingButton } from './state';
import type { StoreCore } from './store';

export const OFFSET_STEP = 55;
export const POSITIONING_RESIZE_MS = 50;
export const OPEN_CONFIGURATOR_DELAY_MS = 100;
export const TARGET_DIALOG_DELAY_MS = 200;
// The root's inner margin on each side of the bar, and the pin button's top margin.
const DOCK_MARGIN = 12;
const PIN_MARGIN = 4;

// The store actions the menu's choices reach, bound late: they live beside these in one store.
export interface MenuTargets {
  setOpacity(value: number): void;
  setSize(value: number): void;
  setTheme(theme: string): Promise<void>;
  setShowNames(value: boolean): void;
  setTextSize(value: string): void;
  setOrderMode(value: string): void;
  closeContextMenu(): Promise<void>;
  openConfigurator(tab?: string): Promise<void>;
}

// The document element the dock measures; none outside a page.
export interface DockDocument {
  querySelector(selector: string): Element | null;
}

// The separator the menu and the settings window add alike.
export const SEPARATOR_BUTTON: PendingButton = { type: 'extras', action: 'separator', label: '|', emoji: '|' };

// A "shortcutReturn" / "shortcutTarget" value: {id, ...} or the id itself; '' when there is none.
function idOf(value: unknown): string {
  const id = typeof value === 'object' && value !== null ? (value as { id?: unknown }).id : value;
  return id === undefined || id === null ? '' : String(id);
}

// The next button of a list: id one above the greatest (1 in an empty list), offset the last
// button's moved one step right ((55, 0) when the last button has none or there is none). The
// list may come straight from the settings file, so ids and offsets that are not numbers are
// passed over.
export function appendedButton<P extends object>(list: readonly ButtonConfig[], p: P): P & { id: number; offset: WindowPosition } {
  const id = list.reduce((max, b) => (Number.isFinite(b.id) ? Math.max(max, b.id) : max), 0) + 1;
  const last = list[list.length - 1]?.offset;
  const offset: WindowPosition = last && Number.isFinite(last.x) && Number.isFinite(last.y)
    ? { x: last.x + OFFSET_STEP, y: last.y }
    : { x: OFFSET_STEP, y: 0 };
  return { ...p, id, offset };
}

const lists = <T>(v: unknown, fallback: T[]): T[] => (Array.isArray(v) ? (v as T[]) : fallback);

export function dockActions(core: StoreCore, late: () => MenuTargets) {
  const { client, log } = core.deps;
  const cmd = client.commands;
  const doc = (): DockDocument | undefined => (globalThis as { document?: DockDocument }).document;

  const buttons = () => core.get().buttons;
  const setButtons = (next: ButtonConfig[]) => {
    core.set({ buttons: next });
    core.saveConfig();
  };

  function addButton(p: PendingButton): void {
    const list = buttons();
    setButtons([...list, appendedButton(list, p)]);
  }

  function removeButton(id: number): void {
    setButtons(buttons().filter((b) => b.id !== id));
  }

  function updateButton(id: number, changes: Partial<ButtonConfig>): void {
    setButtons(buttons().map((b) => (b.id === id ? { ...b, ...changes } : b)));
  }

  function reorderButtons(from: number, to: number): void {
    const list = [...buttons()];
    if (from < 0 || from >= list.length) return;
    const [moved] = list.splice(from, 1);
    list.splice(Math.max(0, Math.min(to, list.length)), 0, moved);
    setButtons(list);
  }

  function configureFirstButton(p: PendingButton): void {
    core.set({ buttons: [{ ...p, id: 1, offset: { x: 0, y: 0 } }], configured: true, isFirstRun: false });
    core.saveConfig();
  }

  // Fits window `main` to the bar in the next frame. Resolves with the logical size asked for,
  // or null when there was nothing to measure; a failed size request is ignored.
  function resizeDock(): Promise<{ width: number; height: number } | null> {
    return new Promise((resolve) => {
      nextFrame(() => {
        const bar = doc()?.querySelector('.toolbar') as HTMLElement | null | undefined;
        if (!bar) return resolve(null);
        void bar.offsetHeight; // one forced layout, then read
        const width = bar.scrollWidth;
        let height = bar.scrollHeight;
        const pin = doc()?.querySelector('.positioning-fix-btn') as HTMLElement | null | undefined;
        if (pin) height += pin.offsetHeight + PIN_MARGIN;
        if (!(width > 0 && height > 0)) return resolve(null);
        const fitted = { width: width + DOCK_MARGIN, height: height + DOCK_MARGIN };
        client.shell.windows
          .setSize(fitted)
          .catch(() => {})
          .then(() => resolve(fitted));
      });
    });
  }

  function setPositioning(on: boolean): void {
    core.set({ isPositioning: on });
    setTimeout(() => void resizeDock(), POSITIONING_RESIZE_MS);
  }

  function requestTimerReset(id: number): void {
    const s = core.get();
    core.set({ timerResetSeq: s.timerResetSeq + 1, timerResetId: id });
  }

  async function initVolumeForSlider(): Promise<number> {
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

  function setLastVolume(level: number): void {
    core.set({ lastVolume: level });
    core.saveConfig();
  }

  // One change of the settings file: read it (with no file yet, what this store would write),
  // let `change` name the keys to replace (null: nothing to do), write it whole and announce it.
  // Answers the keys written, or null.
  async function rewrite(
    warnText: string,
    change: (disk: AppConfig) => Partial<AppConfig> | null,
  ): Promise<Partial<AppConfig> | null> {
    try {
      const reply = await cmd.load_config();
      const disk = (diskCopy(reply) as AppConfig | undefined) ?? buildConfigDocument(core.get());
      const keys = change(disk);
      if (!keys) return null;
      await cmd.save_config({ config: { ...disk, ...keys } });
      await client.events.emit('config-updated');
      return keys;
    } catch (e) {
      log.warn(warnText, e);
      return null;
    }
  }

  const shortcutsOf = (disk: AppConfig) => lists<Shortcut>(disk.shortcuts, core.get().shortcuts);
  const buttonsOf = (disk: AppConfig) => lists<ButtonConfig>(disk.buttons, core.get().buttons);

  function renameShortcut(sid: string, name: string) {
    return rewrite('[Cajon] rename shortcut error:', (disk) => ({
      shortcuts: shortcutsOf(disk).map((s) => (String(s.id) === sid ? { ...s, name } : s)),
      buttons: buttonsOf(disk).map((b) => (b.action === `shortcut:${sid}` ? { ...b, label: name } : b)),
    }));
  }

  async function returnShortcut(sid: string) {
    const written = await rewrite('[Cajon] shortcutReturn error:', (disk) => {
      const shortcuts = shortcutsOf(disk);
      const found = shortcuts.find((s) => String(s.id) === sid);
      if (!found) return null;
      const folders = lists<ShortcutFolder>(disk.shortcutFolders, []);
      let folderId = '';
      if (folders.some((f) => f.id === found.folderId)) folderId = found.folderId;
      else if (typeof disk.cajonLastFolder === 'string' && disk.cajonLastFolder !== '') folderId = disk.cajonLastFolder;
      else if (folders.length > 0) folderId = folders[0].id;
      return {
        shortcuts: shortcuts.map((s) => (s === found ? { ...s, promoted: false, folderId } : s)),
        buttons: buttonsOf(disk).filter((b) => b.action !== `shortcut:${sid}`),
      };
    });
    if (written) core.set({ buttons: written.buttons!, shortcuts: written.shortcuts! });
  }

  async function retargetShortcut(sid: string, value: unknown) {
    const v = (typeof value === 'object' && value !== null ? value : {}) as { mode?: unknown; value?: unknown };
    const mode = v.mode === 'folder' || v.mode === 'link' ? v.mode : 'file';
    let target: string;
    try {
      if (mode === 'link') {
        target = typeof v.value === 'string' ? v.value.trim() : '';
      } else {
        await new Promise((r) => setTimeout(r, TARGET_DIALOG_DELAY_MS));
        const title = textFor(core.get().language, mode === 'folder' ? 'cajon.pickFolder' : 'cajon.pickFile');
        const picked = await client.shell.dialog.open({ title, multiple: false, directory: mode === 'folder' });
        if (typeof picked !== 'string') return;
        target = picked;
      }
    } catch (e) {
      log.warn('[Cajon] shortcutTarget error:', e);
      return;
    }
    if (target === '') return;
    const { name, subLabel, kind } = classifyShortcut(target, mode === 'folder');
    const emoji = shortcutKindEmoji(kind);
    await rewrite('[Cajon] shortcutTarget error:', (disk) => ({
      shortcuts: shortcutsOf(disk).map((s) =>
        String(s.id) === sid ? { ...s, targetPath: target, name, subLabel, kind } : s,
      ),
      buttons: buttonsOf(disk).map((b) =>
        b.action === `shortcut:${sid}` ? { ...b, label: name, innerText: emoji, emoji } : b,
      ),
    }));
  }

  // Carries out one choice of the context-menu window. Resolves once any background work of the
  // choice has ended; the menu is closed before that where the choice closes it.
  async function handleMenuAction(action: string, value?: unknown): Promise<void> {
    const t = late();
    const close = () => void t.closeContextMenu();
    const s = core.get();
    const selected = s.selectedButtonId === null ? undefined : s.buttons.find((b) => b.id === s.selectedButtonId);
    switch (action) {
      case 'setOpacity':
      case 'setSize': {
        const n = Number(value);
        if (!Number.isFinite(n)) return;
        if (action === 'setOpacity') t.setOpacity(n);
        else t.setSize(n);
        return;
      }
      case 'setTheme':
        if (value === 'light' || value === 'dark') await t.setTheme(value);
        return;
      case 'setShowNames':
        t.setShowNames(Boolean(value));
        return;
      case 'setTextSize':
        if (typeof value === 'string') t.setTextSize(value);
        return;
      case 'setOrderMode':
        if (typeof value === 'string') t.setOrderMode(value);
        return;
      case 'setPositioning':
        setPositioning(Boolean(value));
        close();
        return;
      case 'addSeparator':
        addButton(SEPARATOR_BUTTON);
        close();
        return;
      case 'delete':
        if (s.selectedButtonId !== null) {
          removeButton(s.selectedButtonId);
          core.set({ selectedButtonId: null });
        } else if (s.buttons.length > 0) {
          setButtons(s.buttons.slice(0, -1));
        }
        close();
        return;
      case 'renameButton': {
        const name = typeof value === 'string' ? value.trim() : '';
        let work: Promise<unknown> | undefined;
        if (selected && name !== '') {
          if (actionKind(selected.action) === 'shortcut') {
            updateButton(selected.id, { label: name });
            work = renameShortcut(shortcutIdOf(selected.action), name);
          } else {
            updateButton(selected.id, { label: name, innerText: name });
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
        const work = action === 'shortcutReturn' ? returnShortcut(sid) : retargetShortcut(sid, value);
        close();
        await work;
        return;
      }
      case 'setClockFormat':
        if (selected && (value === '12' || value === '24')) {
          updateButton(selected.id, { action: `${clockStem(selected.action)}:${value}` });
        }
        return;
      case 'setTimerDuration': {
        const seconds = Math.round(Number(value));
        if (selected && Number.isFinite(seconds) && seconds >= 30 && seconds <= 5400) {
          updateButton(selected.id, { action: timerAction(seconds, isMuted(selected.action)) });
        }
        return;
      }
      case 'setTimerMute':
        if (selected && selected.action.startsWith('timer:')) {
          updateButton(selected.id, { action: timerAction(timerSeconds(selected.action), value === true) });
        }
        return;
      case 'setAlarmTime':
        if (selected && isHHMM(value)) {
          updateButton(selected.id, { action: alarmAction(value, isMuted(selected.action)) });
        }
        return;
      case 'setAlarmMute':
        if (selected && selected.action.startsWith('alarm:')) {
          updateButton(selected.id, { action: alarmAction(alarmTimeText(selected.action), value === true) });
        }
        return;
      case 'resetTimer':
        if (s.selectedButtonId !== null) requestTimerReset(s.selectedButtonId);
        return;
      case 'openConfigurator':
        close();
        setTimeout(() => void t.openConfigurator(), OPEN_CONFIGURATOR_DELAY_MS);
        return;
      default:
        return;
    }
  }

  return {
    addButton,
    removeButton,
    updateButton,
    reorderButtons,
    configureFirstButton,
    setPositioning,
    setPosition: (position: WindowPosition) => core.set({ position }),
    resizeDock,
    handleMenuAction,
    requestTimerReset,
    initVolumeForSlider,
    setLastVolume,
  };
}
