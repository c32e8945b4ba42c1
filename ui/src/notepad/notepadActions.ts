// Store actions of the notes window: where it is, and writing that with its visibility (the
// read-modify-write, logged on failure) once the user has moved it.

import type { WindowPosition } from '../shared/client/records';
import type { StoreCore } from '../shared/store/store';

export const setNotepadPosition = (core: StoreCore, notepadPosition: WindowPosition) => core.set({ notepadPosition });

export function saveNotepadConfig(core: StoreCore): Promise<boolean> {
  const { notepadVisible, notepadPosition } = core.get();
  return core.patch({ notepadVisible, notepadPosition }, 'Error guardando notepad config:');
}

export const notepadActions = { setNotepadPosition, saveNotepadConfig };
