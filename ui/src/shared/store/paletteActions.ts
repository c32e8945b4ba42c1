// Store actions of the palette family's small windows: the collector (`recolector`) and the
// pinned palette (`orlet`) open beside the palette and toggle, and store their position and
// visibility when they close; `ensurePaletteOpen` brings the palette back to the front, or
// reopens it at its last position. Each writes the settings with the read-modify-write, so the
// main window's reconciliation and the other views follow.
//
// Failures are logged with the action's text; a window is still closed when storing its
// position failed.

import type { WindowPosition } from '../client/records';
import { orletRecord, recolectorRecord } from '../windows/records';
import { isNoPosition, NO_POSITION } from './state';
import type { StoreCore } from './store';

// What these actions need of the dock's window actions.
export interface PaletteOpener {
  openPalette?(options?: { atLastPos?: boolean }): Promise<void>;
}

interface SmallWindow {
  label: 'recolector' | 'orlet';
  name: string;
  size: [number, number];
  visible: 'recolectorVisible' | 'orletVisible';
  position: 'recolectorPosition' | 'orletPosition';
  save: 'saveRecolectorConfig' | 'saveOrletConfig';
  record: typeof recolectorRecord;
}

const RECOLECTOR: SmallWindow = {
  label: 'recolector', name: 'recolector', size: [268, 237], visible: 'recolectorVisible',
  position: 'recolectorPosition', save: 'saveRecolectorConfig', record: recolectorRecord,
};
const ORLET: SmallWindow = {
  label: 'orlet', name: 'orlet', size: [252, 120], visible: 'orletVisible',
  position: 'orletPosition', save: 'saveOrletConfig', record: orletRecord,
};

export function paletteActions(
  core: StoreCore,
  saves: { saveRecolectorConfig(): Promise<boolean>; saveOrletConfig(): Promise<boolean> },
  // The dock's window actions; `openPalette` among them reopens a closed palette.
  dock: object,
) {
  const { client, windows, log } = core.deps;

  async function close(w: SmallWindow): Promise<void> {
    try {
      if (await windows.exists(w.label)) {
        try {
          const position = await windows.positionOf(w.label);
          core.set({ [w.position]: position, [w.visible]: false });
          await saves[w.save]();
        } catch (e) {
          log.warn(`Error saving ${w.name} position before close:`, e);
        }
        await windows.close(w.label);
      } else {
        core.set({ [w.visible]: false });
        await saves[w.save]();
      }
    } catch (e) {
      log.error(`Error closing ${w.name}:`, e);
    }
  }

  // A toggle: an open window is closed (and its position stored).
  async function open(w: SmallWindow): Promise<void> {
    try {
      if (await windows.exists(w.label)) {
        await close(w);
        return;
      }
      const disk = await client.commands.load_config().catch(() => ({}) as Record<string, unknown>);
      const placed = await windows.placeFromPalette(w.size[0], w.size[1]);
      const saved = ((disk as Record<string, unknown>)[w.position] as WindowPosition | undefined) ?? NO_POSITION;
      const useSaved = !isNoPosition(saved);
      const chosen = useSaved ? { x: saved.x, y: saved.y } : placed ? { x: placed.x, y: placed.y } : null;
      const stored = chosen ?? NO_POSITION;
      await core.merge({ [w.visible]: true, [w.position]: stored }, `Error opening ${w.name}:`);
      core.set({ [w.visible]: true, [w.position]: stored });
      const creation = windows.create(w.record(chosen), `Error creating ${w.name}:`);
      void windows.applyGeometryOnCreate(creation, useSaved ? null : placed);
      await creation.created;
    } catch (e) {
      log.error(`Error opening ${w.name}:`, e);
    }
  }

  return {
    openRecolector: () => open(RECOLECTOR),
    closeRecolector: () => close(RECOLECTOR),
    openOrlet: () => open(ORLET),
    closeOrlet: () => close(ORLET),
    // The collector's way back: the palette in front, wherever it was.
    async ensurePaletteOpen(): Promise<void> {
      try {
        if (await windows.exists('palette')) {
          await windows.show('palette').catch(() => {});
          await windows.focus('palette').catch(() => {});
          return;
        }
        const { openPalette } = dock as PaletteOpener;
        if (!openPalette) throw new Error('openPalette is not available');
        await openPalette({ atLastPos: true });
      } catch (e) {
        log.error('Error ensuring palette open:', e);
      }
    },
  };
}
