// What a window does before it goes, when the shell asks (src/shell/window_closing.h): closed by
// the window manager (Alt+F4, a script's close request), it first does what its own close does,
// the same action its close button, the dock's button or its switch runs; however it goes, a
// save of its store still waiting is written. (A host's page writes what it holds in a step of
// the host's own, which the client runs before this one.)
//
// Failures are the actions' own, logged with their texts; the window goes all the same.

import type { CloseReason } from '../shared/client';
import type { App } from '../shared/store/useStore';
import type { KindActions, WindowKind } from './kinds';

type OwnClose<K extends WindowKind> = ((app: App<KindActions<K>>) => Promise<unknown>) | null;

// Each kind's own close; none where closing stores nothing of the window's.
export const OWN_CLOSE: { [K in WindowKind]: OwnClose<K> } = {
  // The dock is the program's one way in: closed by the window manager, the program quits, as its
  // Exit does, rather than run on with no dock to reach it by.
  main: (app) => app.store.actions.exitApp(),
  // The window manager may not close the menu. What is typed in it goes to the dock in a step of
  // the menu's own (ContextMenuView), whatever ends the program.
  contextmenu: null,
  configurator: (app) => app.store.actions.closeConfigurator(),
  companion: (app) => app.store.actions.closeCompanion(),
  notepad: (app) => app.store.actions.closeNotepad(),
  // A pinned note and the drawer store nothing of their windows: their hosts write what their
  // pages hold.
  stikka: null,
  cajon: null,
  palette: (app) => app.store.actions.closePalette(),
  recolector: (app) => app.store.actions.closeRecolector(),
  orlet: (app) => app.store.actions.closeOrlet(),
};

export async function beforeWindowGoes<K extends WindowKind>(kind: K, app: App<KindActions<K>>, reason: CloseReason): Promise<void> {
  const own = OWN_CLOSE[kind] as OwnClose<K>;
  if (reason === 'outside' && own) await own(app);
  await app.store.flushSave();
}
