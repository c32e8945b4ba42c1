// Store actions that open and close side windows, over the window manager and the placement
// rules. Each writes the window's visibility and position with the read-modify-write, so the
// main window's reconciliation and the other views follow.
//
// The context menu is one window per main page: created hidden at a right click that finds none,
// then only moved; the menu view shows itself when a snapshot arrives. The first snapshot goes
// out 200 ms after the creation, and again when the menu's page says it is listening
// ("context-menu-ready"), so a page that loads slowly still gets it.
//
// Failures are logged with the action's text; the action goes on where it can (a window is
// still closed when saving its position failed).

import type { MenuSnapshot } from '../events';
import { roundHalfUp } from '../windows/geometry';
import { textFor } from '../texts/lookup';
import {
  cajonRecord,
  configuratorRecord,
  contextMenuRecord,
  notepadRecord,
  paletteRecord,
} from '../windows/records';
import { isNoPosition } from './state';
import type { StoreCore } from './store';

export const FIRST_SNAPSHOT_DELAY_MS = 200;

// What the window actions call on the rest of the store, bound late.
export interface WindowTargets {
  handleMenuAction(action: string, value?: unknown): Promise<void>;
}

export function windowActions(core: StoreCore, late: () => WindowTargets) {
  const { client, windows, log } = core.deps;
  const win = client.shell.windows;

  // This page's context menu: its listeners, the snapshot it shows, and whether a right click
  // wants it shown (until the menu is hidden). `creating` covers a creation still under way.
  let menuListening = false;
  let menuReady = false;
  let menuWanted = false;
  let creating = false;
  let lastSnapshot: MenuSnapshot | undefined;

  const ignore = () => {};

  function snapshot(): MenuSnapshot {
    const s = core.get();
    return {
      theme: s.theme,
      opacity: s.opacity,
      size: s.size,
      showNames: s.showNames,
      textSize: s.textSize,
      orderMode: s.orderMode,
      buttons: s.buttons.map(({ id, action, label }) => ({ id, action, label })),
      selectedButtonId: s.selectedButtonId,
      language: s.language,
    };
  }

  const sendSnapshot = () =>
    lastSnapshot ? client.events.emit('open-context-menu', lastSnapshot) : Promise.resolve();

  // A page that says it listens is answered only while a right click wants the menu: a menu page
  // that loads again on its own (its web process was restarted) does not pop up by itself.
  async function listenToMenu() {
    if (menuListening) return;
    menuListening = true;
    await Promise.all([
      client.events.listen('menu-action', (p) => void late().handleMenuAction(p?.action ?? '', p?.value)),
      client.events.listen('close-context-menu', () => void closeContextMenu()),
      client.events.listen('context-menu-ready', () => {
        menuReady = true;
        if (menuWanted) void sendSnapshot().catch(ignore);
      }),
    ]);
  }

  // The window is looked for at every right click, not remembered: it may have gone since (closed
  // from outside, or lost with its page), and then it is made again.
  async function openContextMenu(x: number, y: number, buttonId?: number): Promise<void> {
    try {
      if (buttonId !== undefined) core.set({ selectedButtonId: buttonId });
      lastSnapshot = snapshot();
      menuWanted = true;
      await listenToMenu();
      if (creating || (await windows.exists('contextmenu'))) {
        const s = await win.scaleFactor();
        await win.setPosition({ x: roundHalfUp(x * s), y: roundHalfUp(y * s), physical: true }, 'contextmenu');
        await sendSnapshot();
        return;
      }
      creating = true;
      menuReady = false;
      const creation = windows.create(contextMenuRecord({ x, y }), 'Error creating context menu window:');
      // Made or not, the next right click looks again.
      void creation.created.then(() => (creating = false));
      void windows.applyGeometryOnCreate(creation, await windows.contextMenuGeometry(x, y));
      await new Promise((r) => setTimeout(r, FIRST_SNAPSHOT_DELAY_MS));
      // Already sent when the menu's page said it was ready first.
      if (!menuReady) await sendSnapshot();
    } catch (e) {
      log.error('Error opening context menu:', e);
    }
  }

  async function closeContextMenu(): Promise<void> {
    menuWanted = false;
    try {
      if (!(await windows.exists('contextmenu'))) return;
      await win.hide('contextmenu');
    } catch (e) {
      log.warn('Error closing context menu:', e);
    }
  }

  async function openConfigurator(tab?: string): Promise<void> {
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
  async function toggleNotepad(): Promise<void> {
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
  }

  async function ensureCajonWindow(mode?: 'apagado'): Promise<void> {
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

  async function toggleCajon(): Promise<void> {
    try {
      if (await windows.exists('cajon')) await windows.close('cajon').catch(ignore);
      else await ensureCajonWindow();
    } catch (e) {
      log.error('[Cajon] toggle error:', e);
    }
  }

  async function showCajonPreview(): Promise<void> {
    try {
      if (await windows.exists('cajon')) {
        await client.events.emit('cajon-mode', { mode: 'apagado' });
        await windows.show('cajon').catch(ignore);
      } else {
        await ensureCajonWindow('apagado');
      }
    } catch (e) {
      log.error('[Cajon] preview error:', e);
    }
  }

  async function openPalette(options?: { atLastPos?: boolean }): Promise<void> {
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

  async function closePalette(): Promise<void> {
    try {
      core.set({ paletteVisible: false });
      if (!(await windows.exists('palette'))) return;
      try {
        const position = await windows.positionOf('palette');
        await core.patch({ paletteVisible: false, palettePosition: position }, 'Error saving palette position before close:');
      } catch (e) {
        log.warn('Error saving palette position before close:', e);
      }
      await windows.close('palette');
    } catch (e) {
      log.error('Error closing palette:', e);
    }
  }

  return {
    openContextMenu,
    closeContextMenu,
    openConfigurator,
    toggleNotepad,
    ensureCajonWindow,
    toggleCajon,
    showCajonPreview,
    openPalette,
    closePalette,
    togglePalette: () => (core.get().paletteVisible ? closePalette() : openPalette()),
  };
}
