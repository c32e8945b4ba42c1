// Store actions of the notes window: where it is, and writing that with its visibility (the
// read-modify-write of this window's own changes, logged on failure) once the user has moved it.

import type { WindowPosition } from '../shared/client/records';
import type { StoreCore } from '../shared/store/store';

export const setNotepadPosition = (core: StoreCore, notepadPosition: WindowPosition) => core.set({ notepadPosition });

// Only what this window changed: the dock may have closed the notes meanwhile.
export function saveNotepadConfig(core: StoreCore): Promise<boolean> {
  return core.patch(core.own(['notepadVisible', 'notepadPosition']), 'Error guardando notepad config:');
}

export const notepadActions = { setNotepadPosition, saveNotepadConfig };
