// The root of every window: decides the window's kind once, loads the settings as the kind
// requires, renders the kind's view, and in the main window runs the start-up restore and keeps
// the side windows in line with the settings ("config-updated"), relays "update-seen" and
// "mirvane-edit-note", tells the user of a damaged file set aside ("document-set-aside") and of
// a file that could not be saved or read ("document-not-saved", "document-not-read"), and clears
// the flag of a window whose page did not answer the window manager's close
// ("window-close-unanswered"). Every window does its own close when the window manager closes
// it, and writes a save still waiting before it goes and when its page goes away.
//
// Marks performance 'mv-rendered' once the kind's view has rendered with its settings loaded.
import type { ComponentChildren, JSX } from 'preact';
import { useEffect, useLayoutEffect, useState } from 'preact/hooks';
import type { Unlisten } from '../shared/client';
import { AppContext, appWith, type App } from '../shared/store/useStore';
import type { Logger } from '../shared/logger';
import { KIND_ACTIONS, KIND_LOADING, windowKind, type Box, type WindowKind } from './kinds';
import { dockPlaced, editNote, loadAndHydrate, reconcile, startupRestore, tellNotSaved, tellSetAside } from './startup';
import { beforeWindowGoes } from './closing';
import { DockBarView } from '../dock/DockBarView';
import { ConfiguratorView } from '../configurator/ConfiguratorView';
import { CompanionView } from '../companion/CompanionView';
import { ContextMenuView } from '../contextmenu/ContextMenuView';
import { NotepadHostView } from '../notepad/NotepadHostView';
import { CajonHostView } from '../cajon/CajonHostView';
import { PaletteHostView } from '../palette/PaletteHostView';

// The one table from window kind to view.
export const KIND_VIEWS: Record<WindowKind, () => JSX.Element> = {
  main: () => <DockBarView />,
  configurator: () => <ConfiguratorView />,
  companion: () => <CompanionView />,
  contextmenu: () => <ContextMenuView />,
  notepad: () => <NotepadHostView mode="notes" />,
  stikka: () => <NotepadHostView mode="stikka" />,
  cajon: () => <CajonHostView />,
  palette: () => <PaletteHostView mode="main" />,
  recolector: () => <PaletteHostView mode="pod" />,
  orlet: () => <PaletteHostView mode="pin" />,
};

const FULL = { width: '100%', height: '100%' };

function Frame({ box, children }: { box: Box; children?: ComponentChildren }) {
  if (box === 'main') return <main style={{ ...FULL, position: 'relative' }}>{children}</main>;
  if (box === 'rounded') return <div style={{ ...FULL, borderRadius: '12px', overflow: 'hidden' }}>{children}</div>;
  return <div style={FULL}>{children}</div>;
}

export function RootView({ app, log }: { app: App; log: Logger }) {
  const [kind] = useState<WindowKind>(() => windowKind(app.client.label(), app.client.query()));
  const { loading: how, box } = KIND_LOADING[kind];
  const [loading, setLoading] = useState(how === 'restore' || how === 'before');
  const [settled, setSettled] = useState(how === 'none');

  // Run as soon as the root has mounted, not after the next frame: a window created hidden draws
  // no frame until it shows, and its settings would wait for the engine's fallback timer.
  useLayoutEffect(() => {
    let alive = true;
    const done = () => {
      if (!alive) return;
      setLoading(false);
      setSettled(true);
    };
    const stops: Promise<Unlisten>[] = [];
    const { events } = app.client;
    if (how === 'restore') {
      const main = appWith(app, ...KIND_ACTIONS.main);
      const setAside = events.listen('document-set-aside', (p) => void tellSetAside(main, log, p));
      const notRead = events.listen('document-not-read', (p) => void tellNotSaved(main, log, p, 'read'));
      stops.push(
        setAside,
        notRead,
        events.listen('document-not-saved', (p) => void tellNotSaved(main, log, p)),
        events.listen('config-updated', () => void reconcile(main, log)),
        events.listen('update-seen', () => main.store.actions.dismissUpdate()),
        events.listen('mirvane-edit-note', (p) => void editNote(main, log, p)),
        events.listen('window-close-unanswered', (p) => {
          if (typeof p?.label === 'string') void main.store.actions.forgetUnansweredWindow(p.label);
        }),
      );
      // The start-up load is the one that sets a damaged settings file aside, or finds that it
      // cannot be read: the dock listens before it reads.
      const restore = () => startupRestore(main, log, () => (done(), dockPlaced(main)));
      void Promise.all([setAside, notRead]).then(restore, restore);
    } else if (how === 'before' || how === 'background') {
      void loadAndHydrate(app).then(done);
    }
    const stopClosing = app.client.onClosing((reason) => beforeWindowGoes(kind, appWith(app, ...KIND_ACTIONS[kind]), reason));
    const flush = () => void app.store.flushSave();
    const onVisibility = () => {
      if (document.visibilityState === 'hidden') flush();
    };
    globalThis.addEventListener?.('pagehide', flush);
    globalThis.document?.addEventListener('visibilitychange', onVisibility);
    return () => {
      alive = false;
      for (const stop of stops) stop.then((u) => u(), () => {});
      stopClosing();
      globalThis.removeEventListener?.('pagehide', flush);
      globalThis.document?.removeEventListener('visibilitychange', onVisibility);
    };
  }, []);

  useEffect(() => {
    if (!loading && settled) performance.mark('mv-rendered');
  }, [loading, settled]);

  return (
    <AppContext.Provider value={app}>
      <Frame box={box}>{loading ? null : KIND_VIEWS[kind]()}</Frame>
    </AppContext.Provider>
  );
}
