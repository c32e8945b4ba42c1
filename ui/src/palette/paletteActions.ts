// Store actions of the palette family's windows: the collector (`recolector`) and the pinned
// palette (`orlet`) open beside the palette and toggle, and store their position and visibility
// when they close; `ensurePaletteOpen` brings the palette back to the front, or reopens it at its
// last position; and each of the three stores its own place (`set*Position`, `save*Config`).
// Each write is the read-modify-write of this window's own changes (store.ts), so the main
// window's reconciliation and the other views follow, and nothing another window changed is
// taken back.
//
// Failures are logged with the action's text; a window is still closed when storing its
// position failed.

import { closePalette, openPalette } from '../shared/actions/sideWindows';
import type { WindowPosition } from '../shared/client/records';
import { isNoPosition, NO_POSITION } from '../shared/store/state';
import type { StoreCore } from '../shared/store/store';
import { orletRecord, recolectorRecord } from '../shared/windows/records';

export const setPalettePosition = (core: StoreCore, palettePosition: WindowPosition) => core.set({ palettePosition });
export const setRecolectorPosition = (core: StoreCore, recolectorPosition: WindowPosition) => core.set({ recolectorPosition });
export const setOrletPosition = (core: StoreCore, orletPosition: WindowPosition) => core.set({ orletPosition });

// Each window's place and visibility as this window changed them: a flag another window changed
// meanwhile (the collector closed from the palette, the palette closed from the dock) stays as
// it is stored.
export function savePaletteConfig(core: StoreCore): Promise<boolean> {
  return core.patch(core.own(['paletteVisible', 'palettePosition']), 'Error guardando palette config:');
}

export function saveRecolectorConfig(core: StoreCore): Promise<boolean> {
  return core.patch(core.own(['recolectorVisible', 'recolectorPosition']), 'Error guardando recolector config:');
}

export function saveOrletConfig(core: StoreCore): Promise<boolean> {
  return core.patch(core.own(['orletVisible', 'orletPosition']), 'Error guardando orlet config:');
}

interface SmallWindow {
  label: 'recolector' | 'orlet';
  name: string;
  size: [number, number];
  visible: 'recolectorVisible' | 'orletVisible';
  position: 'recolectorPosition' | 'orletPosition';
  save: (core: StoreCore) => Promise<boolean>;
  record: typeof recolectorRecord;
}

const RECOLECTOR: SmallWindow = {
  label: 'recolector', name: 'recolector', size: [268, 237], visible: 'recolectorVisible',
  position: 'recolectorPosition', save: saveRecolectorConfig, record: recolectorRecord,
};
const ORLET: SmallWindow = {
  label: 'orlet', name: 'orlet', size: [252, 120], visible: 'orletVisible',
  position: 'orletPosition', save: saveOrletConfig, record: orletRecord,
};

async function close(core: StoreCore, w: SmallWindow): Promise<void> {
  const { windows, log } = core.deps;
  try {
    if (await windows.exists(w.label)) {
      try {
        const position = await windows.positionOf(w.label);
        core.set({ [w.position]: position, [w.visible]: false });
        await w.save(core);
      } catch (e) {
        log.warn(`Error saving ${w.name} position before close:`, e);
      }
      await windows.close(w.label);
    } else {
      core.set({ [w.visible]: false });
      await w.save(core);
    }
  } catch (e) {
    log.error(`Error closing ${w.name}:`, e);
  }
}

// A toggle: an open window is closed (and its position stored).
async function open(core: StoreCore, w: SmallWindow): Promise<void> {
  const { client, windows, log } = core.deps;
  try {
    if (await windows.exists(w.label)) {
      await close(core, w);
      return;
    }
    const disk = await client.commands.load_config().catch(() => ({}) as Record<string, unknown>);
    const placed = await windows.placeFromPalette(w.size[0], w.size[1]);
    const saved = ((disk as Record<string, unknown>)[w.position] as WindowPosition | undefined) ?? NO_POSITION;
    const useSaved = !isNoPosition(saved);
    const chosen = useSaved ? { x: saved.x, y: saved.y } : placed ? { x: placed.x, y: placed.y } : null;
    const stored = chosen ?? NO_POSITION;
    core.set({ [w.visible]: true, [w.position]: stored });
    await core.merge({ [w.visible]: true, [w.position]: stored }, `Error opening ${w.name}:`);
    const creation = windows.create(w.record(chosen), `Error creating ${w.name}:`);
    void windows.applyGeometryOnCreate(creation, useSaved ? null : placed);
    await creation.created;
  } catch (e) {
    log.error(`Error opening ${w.name}:`, e);
  }
}

export const openRecolector = (core: StoreCore) => open(core, RECOLECTOR);
export const closeRecolector = (core: StoreCore) => close(core, RECOLECTOR);
export const openOrlet = (core: StoreCore) => open(core, ORLET);
export const closeOrlet = (core: StoreCore) => close(core, ORLET);

// The collector's way back: the palette in front, wherever it was.
export async function ensurePaletteOpen(core: StoreCore): Promise<void> {
  const { windows, log } = core.deps;
  try {
    if (await windows.exists('palette')) {
      await windows.show('palette').catch(() => {});
      await windows.focus('palette').catch(() => {});
      return;
    }
    await openPalette(core, { atLastPos: true });
  } catch (e) {
    log.error('Error ensuring palette open:', e);
  }
}

export const paletteActions = {
  // The palette's own close, as the dock's button closes it (the window manager's close).
  closePalette,
  openRecolector,
  closeRecolector,
  openOrlet,
  closeOrlet,
  ensurePaletteOpen,
  setPalettePosition,
  setRecolectorPosition,
  setOrletPosition,
  savePaletteConfig,
  saveRecolectorConfig,
  saveOrletConfig,
};
