// The dock's context menu window: one per main page, created hidden at a right click that finds
// none, then only moved; the menu view shows itself when a snapshot arrives. The first snapshot
// goes out 200 ms after the creation, and again when the menu's page says it is listening
// ("context-menu-ready"), so a page that loads slowly still gets it.
//
// Runs in window `main`. Failures are logged with the action's text; nothing here throws.

import type { MenuSnapshot } from '../shared/events';
import { perStore, type StoreCore } from '../shared/store/store';
import { roundHalfUp } from '../shared/windows/geometry';
import { contextMenuRecord } from '../shared/windows/records';

export const FIRST_SNAPSHOT_DELAY_MS = 200;

// What a menu choice is handed to: the dock's menu choices (menuChoices.ts).
export type MenuChoice = (action: string, value?: unknown) => void;

// This page's context menu: its listeners, the snapshot it shows, and whether a right click
// wants it shown (until the menu is hidden). `creating` covers a creation still under way.
const menuOf = perStore(() => ({
  listening: false,
  ready: false,
  wanted: false,
  creating: false,
  lastSnapshot: undefined as MenuSnapshot | undefined,
}));

const ignore = () => {};

function snapshot(core: StoreCore): MenuSnapshot {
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

function sendSnapshot(core: StoreCore): Promise<void> {
  const { lastSnapshot } = menuOf(core);
  return lastSnapshot ? core.deps.client.events.emit('open-context-menu', lastSnapshot) : Promise.resolve();
}

// A page that says it listens is answered only while a right click wants the menu: a menu page
// that loads again on its own (its web process was restarted) does not pop up by itself.
async function listenToMenu(core: StoreCore, choose: MenuChoice): Promise<void> {
  const menu = menuOf(core);
  if (menu.listening) return;
  menu.listening = true;
  const { events } = core.deps.client;
  await Promise.all([
    events.listen('menu-action', (p) => choose(p?.action ?? '', p?.value)),
    events.listen('close-context-menu', () => void closeContextMenu(core)),
    events.listen('context-menu-ready', () => {
      menu.ready = true;
      if (menu.wanted) void sendSnapshot(core).catch(ignore);
    }),
  ]);
}

// Shows the menu at the logical point (x, y) for the button `buttonId` (none: the selection
// stays), listening for the menu's messages from the first call on, each choice handed to
// `choose`. The window is looked for at every right click, not remembered: it may have gone
// since (closed from outside, or lost with its page), and then it is made again.
export async function showContextMenu(core: StoreCore, choose: MenuChoice, x: number, y: number, buttonId?: number): Promise<void> {
  const { client, windows, log } = core.deps;
  const menu = menuOf(core);
  try {
    if (buttonId !== undefined) core.set({ selectedButtonId: buttonId });
    menu.lastSnapshot = snapshot(core);
    menu.wanted = true;
    await listenToMenu(core, choose);
    if (menu.creating || (await windows.exists('contextmenu'))) {
      const win = client.shell.windows;
      const s = await win.scaleFactor();
      await win.setPosition({ x: roundHalfUp(x * s), y: roundHalfUp(y * s), physical: true }, 'contextmenu');
      await sendSnapshot(core);
      return;
    }
    menu.creating = true;
    menu.ready = false;
    const creation = windows.create(contextMenuRecord({ x, y }), 'Error creating context menu window:');
    // Made or not, the next right click looks again.
    void creation.created.then(() => (menu.creating = false));
    void windows.applyGeometryOnCreate(creation, await windows.contextMenuGeometry(x, y));
    await new Promise((r) => setTimeout(r, FIRST_SNAPSHOT_DELAY_MS));
    // Already sent when the menu's page said it was ready first.
    if (!menu.ready) await sendSnapshot(core);
  } catch (e) {
    log.error('Error opening context menu:', e);
  }
}

export async function closeContextMenu(core: StoreCore): Promise<void> {
  const { client, windows, log } = core.deps;
  menuOf(core).wanted = false;
  try {
    if (!(await windows.exists('contextmenu'))) return;
    await client.shell.windows.hide('contextmenu');
  } catch (e) {
    log.warn('Error closing context menu:', e);
  }
}
