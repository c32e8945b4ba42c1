// Store actions that open and close the side windows: the settings window, the notes window,
// the drawer (and its shutdown teaser) and the palette, over the window manager and the placement
// rules. The dock's buttons and menu, the drawer's teaser and the collector call them. Each
// writes the window's visibility and position with the read-modify-write of this window's own
// changes (store.ts), so the main window's reconciliation and the other views follow.
//
// The dock's toggles decide from the window, not from the stored flag: a window that went without
// its flag being cleared (its page did not answer when the window manager closed it) opens again
// at one click, as the drawer's always did.
//
// Failures are logged with the action's text; the action goes on where it can (a window is
// still closed when saving its position failed).

import type { AppConfig } from '../client/records';
import type { StoreCore } from '../store/store';
import { isNoPosition } from '../store/state';
import { textFor } from '../texts/lookup';
import { cajonRecord, configuratorRecord, notepadRecord, paletteRecord } from '../windows/records';

const ignore = () => {};

// Stores an open window as closed at the place it has (the companion with its size too), then
// closes it; a place that cannot be read or stored is logged, and the window closes all the same.
// Its own close, wherever it is called from: the dock, the Companion tab's switch, and the window
// itself when the window manager closes it.
export async function closeWhereItIs(core: StoreCore, label: 'notepad' | 'palette' | 'companion'): Promise<void> {
  const { client, windows, log } = core.deps;
  const warnText = `Error saving ${label} position before close:`;
  try {
    const position = await windows.positionOf(label);
    let closed: Partial<AppConfig>;
    if (label === 'notepad') {
      closed = { notepadVisible: false, notepadPosition: position };
    } else if (label === 'palette') {
      closed = { paletteVisible: false, palettePosition: position };
    } else {
      const [inner, raw] = await Promise.all([client.shell.windows.innerSize(label), client.shell.windows.scaleFactor(label)]);
      const s = raw > 0 ? raw : 1;
      closed = { companionVisible: false, companionPosition: position, companionSize: { width: inner.width / s, height: inner.height / s } };
    }
    await core.patch(closed, warnText);
  } catch (e) {
    log.warn(warnText, e);
  }
  await windows.close(label);
}

const SHOWN_FLAG = {
  notepad: 'notepadVisible',
  palette: 'paletteVisible',
  recolector: 'recolectorVisible',
  orlet: 'orletVisible',
  companion: 'companionVisible',
} as const;

// The window manager closed the window `label` and its page did not answer in time, so its own
// close did not run: its flag is cleared (its place stays as last stored), unless a window of
// that label is open again meanwhile. Nothing for a window without a flag.
export async function forgetUnansweredWindow(core: StoreCore, label: string): Promise<void> {
  if (!Object.hasOwn(SHOWN_FLAG, label)) return;
  const flag = SHOWN_FLAG[label as keyof typeof SHOWN_FLAG];
  try {
    if (await core.deps.windows.exists(label)) return;
    core.set({ [flag]: false });
    await core.patch({ [flag]: false }, `Error saving ${label} closed:`);
  } catch (e) {
    core.deps.log.warn(`Error saving ${label} closed:`, e);
  }
}

export async function openConfigurator(core: StoreCore, tab?: string): Promise<void> {
  const { client, windows, log } = core.deps;
  try {
    if (await windows.exists('configurator')) {
      await windows.show('configurator');
      await windows.focus('configurator');
      if (tab) await client.events.emit('configurator-goto', { cat: tab });
      return;
    }
    const disk = await client.commands.load_config();
    const geometry = await windows.restoreConfiguratorGeometry(disk);
    const title = textFor(core.get().language, 'configurator.title');
    const at = geometry ? { x: geometry.x, y: geometry.y } : null;
    const creation = windows.create(configuratorRecord(title, at, tab), 'Error creating configurator:');
    void windows.applyGeometryOnCreate(creation, geometry);
    await creation.created;
  } catch (e) {
    log.error('Error opening configurator:', e);
  }
}

// Opening from the dock places the notes window beside it; the saved position is used only
// when no monitor is found.
export async function toggleNotepad(core: StoreCore): Promise<void> {
  const { client, windows, log } = core.deps;
  try {
    const visible = !(await windows.exists('notepad'));
    const takeBack = core.set({ notepadVisible: visible });
    // A toggle that cannot read the file leaves no change for a later write to carry.
    const disk = await client.commands.load_config().catch((e) => {
      takeBack();
      throw e;
    });
    const saved = disk.notepadPosition ?? { x: 0, y: 0 };
    const placed = await windows.placeNotepadBesideDock();
    const chosen = placed ? { x: placed.x, y: placed.y } : saved;
    await core.merge({ notepadVisible: visible, notepadPosition: chosen }, 'Error toggling notepad:');
    if (visible) {
      // The reconciliation may have made it meanwhile.
      if (await windows.exists('notepad')) {
        await windows.show('notepad');
        await windows.focus('notepad');
      } else {
        const title = textFor(core.get().language, 'sistema.notepad');
        const creation = windows.create(notepadRecord(title, chosen), 'Error creating notepad:');
        void windows.applyGeometryOnCreate(creation, placed);
        await creation.created;
      }
    } else if (await windows.exists('notepad')) {
      await closeWhereItIs(core, 'notepad');
    }
  } catch (e) {
    log.error('Error toggling notepad:', e);
  }
}

export async function ensureCajonWindow(core: StoreCore, mode?: 'apagado'): Promise<void> {
  const { windows, log } = core.deps;
  try {
    if (await windows.exists('cajon')) {
      await windows.show('cajon').catch(ignore);
      await windows.focus('cajon').catch(ignore);
      return;
    }
    const teaser = mode === 'apagado';
    const placed = teaser
      ? await windows.placeDrawerBesideDock(300, 197, 0)
      : await windows.placeDrawerBesideDock(500, 228, 8);
    const creation = windows.create(cajonRecord(teaser ? 'apagado' : 'accesos', placed), 'Error creating cajon:');
    void windows.applyGeometryOnCreate(creation, placed);
    await creation.created;
  } catch (e) {
    log.error('Error creating cajon:', e);
  }
}

export async function toggleCajon(core: StoreCore): Promise<void> {
  const { windows, log } = core.deps;
  try {
    if (await windows.exists('cajon')) await windows.close('cajon').catch(ignore);
    else await ensureCajonWindow(core);
  } catch (e) {
    log.error('[Cajon] toggle error:', e);
  }
}

export async function showCajonPreview(core: StoreCore): Promise<void> {
  const { client, windows, log } = core.deps;
  try {
    if (await windows.exists('cajon')) {
      await client.events.emit('cajon-mode', { mode: 'apagado' });
      await windows.show('cajon').catch(ignore);
    } else {
      await ensureCajonWindow(core, 'apagado');
    }
  } catch (e) {
    log.error('[Cajon] preview error:', e);
  }
}

export async function openPalette(core: StoreCore, options?: { atLastPos?: boolean }): Promise<void> {
  const { client, windows, log } = core.deps;
  try {
    core.set({ paletteVisible: true });
    const disk = await client.commands.load_config().catch(() => ({}) as { palettePosition?: undefined });
    const saved = disk.palettePosition ?? { x: 0, y: 0 };
    const placed = options?.atLastPos === true && !isNoPosition(saved) ? null : await windows.placePaletteBesideDock();
    const chosen = placed ? { x: placed.x, y: placed.y } : saved;
    await core.merge({ paletteVisible: true, palettePosition: chosen }, 'Error opening palette:');
    if (await windows.exists('palette')) {
      await windows.show('palette');
      await windows.focus('palette').catch(ignore);
    } else {
      const title = textFor(core.get().language, 'sistema.palette');
      const creation = windows.create(paletteRecord(title, chosen), 'Error creating palette:');
      void windows.applyGeometryOnCreate(creation, placed);
      await creation.created;
    }
  } catch (e) {
    log.error('Error opening palette:', e);
  }
}

export async function closePalette(core: StoreCore): Promise<void> {
  const { windows, log } = core.deps;
  try {
    // With no window there is nothing to store: the flag is only this window's, for the next
    // toggle, and no later write carries it.
    if (!(await windows.exists('palette'))) return core.take({ paletteVisible: false });
    core.set({ paletteVisible: false });
    await closeWhereItIs(core, 'palette');
  } catch (e) {
    log.error('Error closing palette:', e);
  }
}

export async function togglePalette(core: StoreCore): Promise<void> {
  const open = await core.deps.windows.exists('palette').catch(() => core.get().paletteVisible);
  return open ? closePalette(core) : openPalette(core);
}

export const sideWindowActions = {
  openConfigurator,
  toggleNotepad,
  ensureCajonWindow,
  toggleCajon,
  showCajonPreview,
  openPalette,
  closePalette,
  togglePalette,
  forgetUnansweredWindow,
};
