// Store actions that open and close side windows, over the window manager and the placement
// rules. Each writes the window's visibility and position with the read-modify-write, so the
// main window's reconciliation and the other views follow.
//
// Failures are logged with the action's text; the action goes on where it can (a window is
// still closed when saving its position failed).

import { textFor } from '../texts/lookup';
import { notepadRecord } from '../windows/records';
import type { StoreCore } from './store';

export function windowActions(core: StoreCore) {
  const { client, windows, log } = core.deps;

  return {
    // Opening from the dock places the notes window beside it; the saved position is used only
    // when no monitor is found.
    async toggleNotepad() {
      try {
        const visible = !core.get().notepadVisible;
        core.set({ notepadVisible: visible });
        const disk = await client.commands.load_config();
        const saved = disk.notepadPosition ?? { x: 0, y: 0 };
        const placed = await windows.placeNotepadBesideDock();
        const chosen = placed ? { x: placed.x, y: placed.y } : saved;
        await core.merge({ notepadVisible: visible, notepadPosition: chosen }, 'Error toggling notepad:');
        const open = await windows.exists('notepad');
        if (visible) {
          if (open) {
            await windows.show('notepad');
            await windows.focus('notepad');
          } else {
            const title = textFor(core.get().language, 'sistema.notepad');
            const creation = windows.create(notepadRecord(title, chosen), 'Error creating notepad:');
            void windows.applyGeometryOnCreate(creation, placed);
            await creation.created;
          }
        } else if (open) {
          try {
            const position = await windows.positionOf('notepad');
            await core.patch({ notepadVisible: false, notepadPosition: position }, 'Error saving notepad position before close:');
          } catch (e) {
            log.warn('Error saving notepad position before close:', e);
          }
          await windows.close('notepad');
        }
      } catch (e) {
        log.error('Error toggling notepad:', e);
      }
    },
  };
}
