// Putting a drawer shortcut on the dock as a button, and taking it back. Pure: each takes the
// settings as read from disk and answers the settings to write, or null when nothing changes
// (then nothing is written and no event is sent).
//
// A promoted shortcut is linked to its button by the button's action, "shortcut:" + the id; the
// shortcut's `promoted` flag says that such a button exists. Ids compare as text.

import { appendedButton } from '../shared/actions/buttons';
import type { ButtonConfig, ConfigDocument, Shortcut, ShortcutFolder } from '../shared/client/records';
import { shortcutKindEmoji } from '../shared/shortcuts';

export const SHORTCUT_ACTION = 'shortcut:';

const list = <T>(v: T[] | null | undefined): T[] => (Array.isArray(v) ? v : []);

export interface PromoteRequest {
  id: string;
  kind?: string;
  name: string;
}

export function promoteShortcut(config: ConfigDocument, req: PromoteRequest): ConfigDocument | null {
  const action = SHORTCUT_ACTION + req.id;
  const buttons = list(config.buttons);
  if (buttons.some((b) => b.action === action)) return null;
  const emoji = shortcutKindEmoji(req.kind ?? 'other');
  const button: ButtonConfig = appendedButton(buttons, {
    type: 'system',
    action,
    label: req.name,
    emoji,
    innerText: emoji,
  });
  const shortcuts = list(config.shortcuts).map((s): Shortcut =>
    String(s.id) === req.id ? { ...s, promoted: true } : s);
  return { ...config, shortcuts, buttons: [...buttons, button] };
}

// The folder a returned shortcut falls back to when its own is gone.
export function fallbackFolder(folders: ShortcutFolder[], lastFolder: unknown): string {
  if (typeof lastFolder === 'string' && folders.some((f) => f.id === lastFolder)) return lastFolder;
  return folders[0]?.id ?? '';
}

// A flagged shortcut whose button is gone (deleted on the dock, or by an imported settings file)
// is returned too: its flag is cleared, so it can go on the dock again.
export function returnShortcut(config: ConfigDocument, id: string): ConfigDocument | null {
  const action = SHORTCUT_ACTION + id;
  const buttons = list(config.buttons);
  const kept = buttons.filter((b) => b.action !== action);
  const flagged = list(config.shortcuts).some((s) => String(s.id) === id && s.promoted === true);
  if (kept.length === buttons.length && !flagged) return null;
  const folders = list(config.shortcutFolders);
  const fallback = fallbackFolder(folders, config.cajonLastFolder);
  const shortcuts = list(config.shortcuts).map((s): Shortcut => {
    if (String(s.id) !== id) return s;
    const home = folders.some((f) => f.id === s.folderId) ? s.folderId : fallback;
    return { ...s, promoted: false, folderId: home };
  });
  return { ...config, shortcuts, buttons: kept };
}
