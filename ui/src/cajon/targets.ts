// New targets for the drawer page, and its entries' targets on the clipboard: each target the
// host hands the page is named and classified first ("mirvane-picked"). Pasted and dropped
// targets are always new entries.
//
// Failures are logged with the drawer's texts and answered as the page expects: a failed copy
// answers `ok` false, a failed paste answers as an empty clipboard, a dropped path that cannot
// be looked at is skipped. Nothing here throws.

import type { Client } from '../shared/client';
import type { Logger } from '../shared/logger';
import type { MessageOf } from '../shared/pagehost';
import { classifyShortcut } from '../shared/shortcuts';
import type { DrawerToPage } from './pageMessages';

export const DROP_REPEAT_MS = 1000;

export type PickedMessage = MessageOf<DrawerToPage, 'mirvane-picked'>;

export function picked(mode: 'new' | 'change', cid: string, target: string, isFolder: boolean): PickedMessage {
  return { type: 'mirvane-picked', mode, cid, target, ...classifyShortcut(target, isFolder) };
}

// Puts the target of the shortcut with id `cid` on the clipboard as a file; true when it is there.
export async function copyShortcutTarget(client: Client, log: Logger, cid: string): Promise<boolean> {
  let target: string;
  try {
    const config = await client.commands.load_config();
    const found = (Array.isArray(config.shortcuts) ? config.shortcuts : []).find((s) => String(s?.id) === cid);
    if (!found || !found.targetPath) return false;
    target = String(found.targetPath);
  } catch (e) {
    log.warn('[Cajon] copy error:', e);
    return false;
  }
  try {
    await client.commands.copy_files_to_clipboard({ paths: [target] });
    return true;
  } catch (e) {
    log.warn('[Cajon] copy_files_to_clipboard error:', e);
    return false;
  }
}

// The clipboard's file list as new entries; none when it holds no files or cannot be read.
export async function pastedTargets(client: Client, log: Logger): Promise<PickedMessage[]> {
  try {
    const entries = await client.commands.clipboard_file_paths();
    if (!Array.isArray(entries)) return [];
    return entries
      .filter((e) => typeof e?.path === 'string' && e.path !== '')
      .map((e) => picked('new', '', e.path, e.isDir === true));
  } catch (e) {
    log.warn('[Cajon] paste error:', e);
    return [];
  }
}

// Dropped paths, from the window's drop notice or the page's global function: the same list
// within 1000 ms is taken once, since both may deliver one drop.
export class DropTaker {
  private lastKey = '';
  private lastAt = 0;

  constructor(
    private readonly client: Client,
    private readonly log: Logger,
    private readonly post: (m: PickedMessage) => void,
    private readonly now: () => number = Date.now,
  ) {}

  async take(paths: unknown): Promise<void> {
    const list = Array.isArray(paths) ? paths.filter((p): p is string => typeof p === 'string' && p !== '') : [];
    if (list.length === 0) return;
    const key = list.join('\0');
    const at = this.now();
    if (key === this.lastKey && at - this.lastAt < DROP_REPEAT_MS) return;
    this.lastKey = key;
    this.lastAt = at;
    for (const path of list) {
      try {
        const isDir = await this.client.commands.path_is_dir({ path });
        this.post(picked('new', '', path, isDir === true));
      } catch (e) {
        this.log.warn('[Cajon] drop path error:', e);
      }
    }
  }
}
