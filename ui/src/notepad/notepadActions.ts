// Store actions of the notes window: where it is, and writing that with its visibility (the
// read-modify-write of this window's own changes, logged on failure) once the user has moved it;
// and its own close, as the dock's button closes it, for when the window manager closes it.

import { closeWhereItIs } from '../shared/actions/sideWindows';
import type { WindowPosition } from '../shared/client/records';
import type { StoreCore } from '../shared/store/store';

export const setNotepadPosition = (core: StoreCore, notepadPosition: WindowPosition) => core.set({ notepadPosition });

// Only what this window changed: the dock may have closed the notes meanwhile.
export function saveNotepadConfig(core: StoreCore): Promise<boolean> {
  return core.patch(core.own(['notepadVisible', 'notepadPosition']), 'Error guardando notepad config:');
}

export const closeNotepad = (core: StoreCore) => closeWhereItIs(core, 'notepad');

export const notepadActions = { setNotepadPosition, saveNotepadConfig, closeNotepad };
