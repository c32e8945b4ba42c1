// The dock's menu choices on buttons that stand for promoted drawer shortcuts: renaming the
// shortcut with its buttons, returning it to the drawer, and giving it a new target. Each is a
// read-modify-write of the lists as the file holds them (then "config-updated"), so the drawer's
// part of the file is changed where the file has it, and the dock's store takes what was
// written. Failures are logged with the drawer's texts and leave the file as it was; nothing
// here throws.

import type { AppConfig, ButtonConfig, Shortcut, ShortcutFolder } from '../shared/client/records';
import { classifyShortcut, shortcutKindEmoji } from '../shared/shortcuts';
import { buildConfigDocument } from '../shared/store/configDocument';
import type { StoreCore } from '../shared/store/store';
import { textFor } from '../shared/texts/lookup';

export const TARGET_DIALOG_DELAY_MS = 200;

const lists = <T>(v: unknown, fallback: T[]): T[] => (Array.isArray(v) ? (v as T[]) : fallback);

// One change of the settings file, through the store's read-modify-write: `change` names the
// keys to replace in the copy just read (with no file yet, what this store would write), or null
// when there is nothing to do. Answers whether it was written.
function rewrite(
  core: StoreCore,
  warnText: string,
  change: (disk: AppConfig) => Partial<AppConfig> | null,
): Promise<boolean> {
  return core.patch((disk) => change((disk as AppConfig | undefined) ?? buildConfigDocument(core.get())), warnText);
}

const shortcutsOf = (core: StoreCore, disk: AppConfig) => lists<Shortcut>(disk.shortcuts, core.get().shortcuts);
const buttonsOf = (core: StoreCore, disk: AppConfig) => lists<ButtonConfig>(disk.buttons, core.get().buttons);

export function renameShortcut(core: StoreCore, sid: string, name: string) {
  return rewrite(core, '[Cajon] rename shortcut error:', (disk) => ({
    shortcuts: shortcutsOf(core, disk).map((s) => (String(s.id) === sid ? { ...s, name } : s)),
    buttons: buttonsOf(core, disk).map((b) => (b.action === `shortcut:${sid}` ? { ...b, label: name } : b)),
  }));
}

// Back into its own folder when it still exists, else the drawer's last folder, else the first.
export async function returnShortcut(core: StoreCore, sid: string): Promise<void> {
  await rewrite(core, '[Cajon] shortcutReturn error:', (disk) => {
    const shortcuts = shortcutsOf(core, disk);
    const found = shortcuts.find((s) => String(s.id) === sid);
    if (!found) return null;
    const folders = lists<ShortcutFolder>(disk.shortcutFolders, []);
    let folderId = '';
    if (folders.some((f) => f.id === found.folderId)) folderId = found.folderId;
    else if (typeof disk.cajonLastFolder === 'string' && disk.cajonLastFolder !== '') folderId = disk.cajonLastFolder;
    else if (folders.length > 0) folderId = folders[0].id;
    return {
      shortcuts: shortcuts.map((s) => (s === found ? { ...s, promoted: false, folderId } : s)),
      buttons: buttonsOf(core, disk).filter((b) => b.action !== `shortcut:${sid}`),
    };
  });
}

// `value` is {mode, value}: a link's text, or a file or folder asked for in a dialog 200 ms
// later (the menu has gone by then). A cancelled dialog or an empty link changes nothing.
export async function retargetShortcut(core: StoreCore, sid: string, value: unknown): Promise<void> {
  const { client, log } = core.deps;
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
  await rewrite(core, '[Cajon] shortcutTarget error:', (disk) => ({
    shortcuts: shortcutsOf(core, disk).map((s) =>
      String(s.id) === sid ? { ...s, targetPath: target, name, subLabel, kind } : s,
    ),
    buttons: buttonsOf(core, disk).map((b) =>
      b.action === `shortcut:${sid}` ? { ...b, label: name, innerText: emoji, emoji } : b,
    ),
  }));
}
