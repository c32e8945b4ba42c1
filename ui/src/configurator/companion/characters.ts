// The Companion tab's store actions: the show box (making, showing or closing the companion's
// window) and the imported characters (listing, importing, deleting), and the rows of its list.
//
// Failures are logged with each step's fixed text; those of the characters are also reported
// to the user in the shell's message box.

import { setCompanionCharacters } from '../../shared/actions/settings';
import { closeWhereItIs } from '../../shared/actions/sideWindows';
import type { CompanionSize, WindowPosition } from '../../shared/client/records';
import { DEFAULT_CHARACTER } from '../../shared/store/state';
import type { StoreCore } from '../../shared/store/store';
import { companionRecord } from '../../shared/windows/records';
import { tellUser } from '../configuratorActions';

const DEFAULT_COMPANION_SIZE: CompanionSize = { width: 300, height: 300 };

// The show box. The flag is written first, with the companion's stored geometry, then the window
// is made or shown; hiding saves where the window is, then closes it. A failed write touches no
// window and takes the flag back: the box shows what is stored. Should a save of this window
// that ran meanwhile have written the flag, the take-back writes the value from before again.
export async function toggleCompanionWindow(core: StoreCore): Promise<void> {
  const { windows, log } = core.deps;
  const visible = !core.get().companionVisible;
  const takeBack = core.set({ companionVisible: visible });
  let position: WindowPosition = { x: 0, y: 0 };
  let size: CompanionSize = DEFAULT_COMPANION_SIZE;
  const written = await core.patch((disk) => {
    position = disk?.companionPosition ?? position;
    size = disk?.companionSize ?? size;
    return { companionVisible: visible, companionPosition: position, companionSize: size };
  }, visible ? 'Error toggling companion:' : 'Error closing companion:');
  if (!written) return takeBack();
  try {
    const open = await windows.exists('companion');
    if (visible) {
      if (open) await windows.show('companion');
      else await windows.create(companionRecord(size, position), 'Error creating companion:').created;
      return;
    }
    if (open) await closeWhereItIs(core, 'companion');
  } catch (e) {
    log.error(visible ? 'Error toggling companion:' : 'Error closing companion:', e);
  }
}

// The imported characters' files (null when they cannot be listed).
export async function listCharacters(core: StoreCore): Promise<string[] | null> {
  try {
    return await core.deps.client.commands.list_companion_characters();
  } catch (e) {
    core.deps.log.error('Error listing characters:', e);
    return null;
  }
}

// Imported characters. Both answer whether the list of files changed. An import makes no
// character active; after a successful one, `listChanged` (the tab reading its list again) runs
// before the success box, so the new file is listed while the box is up.
export async function importCharacters(core: StoreCore, listChanged: () => Promise<unknown> = async () => {}): Promise<boolean> {
  const { client, log } = core.deps;
  try {
    const { names, skipped } = await client.commands.import_companion_character();
    if (names.length > 0) {
      await listChanged().catch((e) => log.error('Error listing characters:', e));
      await tellUser(core, 'extras.characterImportSuccess', 'info');
      return true;
    }
    if (skipped > 0) await tellUser(core, 'extras.characterImportError', 'error');
  } catch (e) {
    log.error('Error importing character:', e);
    await tellUser(core, 'extras.characterImportError', 'error');
  }
  return false;
}

// A deleted file that was active leaves the active list too.
export async function deleteCharacter(core: StoreCore, name: string): Promise<boolean> {
  try {
    await core.deps.client.commands.delete_companion_character({ name });
  } catch (e) {
    core.deps.log.error('Error deleting character:', e);
    await tellUser(core, 'extras.characterDeleteError', 'error');
    return false;
  }
  const list = core.get().companionCharacters;
  if (list.includes(name)) await setCompanionCharacters(core, list.filter((n) => n !== name));
  return true;
}

// The rows of the tab's character list: the active names in their order (also those whose file
// is gone), then the other imported files in the order listed.
export function characterRows(active: readonly string[], files: readonly string[]): { name: string; active: boolean }[] {
  const on = active.filter((n) => n !== DEFAULT_CHARACTER);
  return [
    ...on.map((name) => ({ name, active: true })),
    ...files.filter((n) => !on.includes(n)).map((name) => ({ name, active: false })),
  ];
}

export const characterActions = { toggleCompanionWindow, listCharacters, importCharacters, deleteCharacter };
