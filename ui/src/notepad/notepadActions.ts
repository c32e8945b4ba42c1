// Store actions of the notes window: where it is, and writing that with its visibility (the
// read-modify-write, logged on failure) once the user has moved it; and its own close, as the
// dock's button closes it, for when the window manager closes it.

import { closeWhereItIs } from '../shared/actions/sideWindows';
import type { WindowPosition } from '../shared/client/records';
import type { StoreCore } from '../shared/store/store';

export const setNotepadPosition = (core: StoreCore, notepadPosition: WindowPosition) => core.set({ notepadPosition });

export function saveNotepadConfig(core: StoreCore): Promise<boolean> {
  const { notepadVisible, notepadPosition } = core.get();
  return core.patch({ notepadVisible, notepadPosition }, 'Error guardando notepad config:');
}

export const closeNotepad = (core: StoreCore) => closeWhereItIs(core, 'notepad');

export const notepadActions = { setNotepadPosition, saveNotepadConfig, closeNotepad };
