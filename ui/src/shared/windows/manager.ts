// The window manager: creates side windows from their records, applies computed geometry once
// the shell reports the window made, reads window positions in logical pixels, and runs the
// placement rules of geometry.ts against the live desktop.
//
// Failures: a creation that fails is logged once as an error with the caller's text and the
// error ("Error creating palette:" ...), and its `created` promise resolves false; the caller
// goes on. A placement rule that cannot find a monitor, or meets any shell failure, yields null.
// `applyGeometryOnCreate` ignores the failures of its two steps.

import type { Client, Unlisten } from '../client';
import type { Logger } from '../logger';
import type { ConfigDocument, WindowPosition } from '../client/records';
import type { Monitor, Point, WindowRecord } from '../client/shell';
import { textFor } from '../texts/lookup';
import { isNoPosition } from '../store/state';
import {
  NOTES_LEAST,
  awayFromDock,
  barOf,
  besideDock,
  configuratorAt,
  contextMenuAt,
  edgesOf,
  fromPalette,
  homeMonitor,
  keptOnMonitors,
  monitorHolding,
  paletteBesideDock,
  PALETTE_SIZE,
  pinnedNoteCascade,
  physical,
  rectsOverlap,
  roundHalfUp,
  type Edges,
  type PlacedGeometry,
  type Rect,
} from './geometry';
import { notepadRecord } from './records';

export interface Creation {
  label: string;
  // True once the shell made the window; false when the creation failed (already logged).
  created: Promise<boolean>;
}

// A monitor's logical edges under its own scale factor.
const logicalEdges = (m: Monitor): Edges => edgesOf(m, m.scaleFactor > 0 ? m.scaleFactor : 1);

async function orNull<T>(f: () => Promise<T | null>): Promise<T | null> {
  try {
    return await f();
  } catch {
    return null;
  }
}

export function createWindowManager(client: Client, log: Logger) {
  const win = client.shell.windows;

  async function exists(label: string): Promise<boolean> {
    return (await win.all()).includes(label);
  }

  function create(record: WindowRecord, failText: string): Creation {
    let settle!: (ok: boolean) => void;
    const created = new Promise<boolean>((r) => (settle = r));
    let done = false;
    let stops: Unlisten[] = [];
    const finish = (ok: boolean, error?: unknown) => {
      if (done) return;
      done = true;
      if (!ok) log.error(failText, error);
      stops.forEach((stop) => stop());
      settle(ok);
    };
    // The notices are sent to this window while the shell handles the call: listen first.
    Promise.all([
      client.events.listen('window-created', (p) => {
        if (p?.label === record.label) finish(true);
      }),
      client.events.listen('window-create-failed', (p) => {
        if (p?.label === record.label) finish(false, p.error);
      }),
    ])
      .then((s) => (done ? s.forEach((stop) => stop()) : (stops = s)))
      .catch(() => {})
      .then(() => win.create(record))
      .then(
        () => finish(true),
        (e) => finish(false, e),
      );
    return { label: record.label, created };
  }

  async function applyGeometryOnCreate(creation: Creation, geometry: PlacedGeometry | null | undefined) {
    if (!geometry) return;
    if (!(await creation.created)) return;
    await win.setPosition({ x: geometry.px, y: geometry.py, physical: true }, creation.label).catch(() => {});
    await win.setSize({ width: geometry.pw, height: geometry.ph, physical: true }, creation.label).catch(() => {});
  }

  // A window's outer position in its own logical pixels.
  async function positionOf(label?: string): Promise<WindowPosition> {
    const [p, s] = await Promise.all([win.outerPosition(label), win.scaleFactor(label)]);
    const scale = s > 0 ? s : 1;
    return { x: p.x / scale, y: p.y / scale };
  }

  // The dock's window as a logical rectangle (its own scale), from any window; rejects without
  // a dock.
  async function dockRect(): Promise<Rect> {
    const [p, size, raw] = await Promise.all([win.outerPosition('main'), win.outerSize('main'), win.scaleFactor('main')]);
    const s = raw > 0 ? raw : 1;
    return { x: p.x / s, y: p.y / s, w: size.width / s, h: size.height / s };
  }

  // Moves a window (the calling one by default) onto the monitors when some of it is off them
  // (`keptOnMonitors`). With `from` (logical, or physical with `physical: true`), the window
  // goes there when that place is on the monitors, else onto the monitor nearest to it; `size`
  // (logical) stands for a size just asked for, which the window may not report yet. With
  // `dock` (logical), a window it moves that would then cover the dock's bar goes away from it
  // instead (`awayFromDock`, at its own size). Resolves with whether it asked for a move, the
  // window's logical rectangle then and the monitor it belongs to; rejects with the shell's
  // error, the window left where it is.
  async function keepOnMonitors(
    label?: string,
    from?: Point & { physical?: boolean },
    size?: { width: number; height: number },
    dock?: Rect,
  ): Promise<{ moved: boolean; rect: Rect; home?: Edges }> {
    const [p, outer, raw, monitors] = await Promise.all([
      win.outerPosition(label), win.outerSize(label), win.scaleFactor(label), win.availableMonitors(),
    ]);
    const s = raw > 0 ? raw : 1;
    const start = from ? (from.physical ? from : { x: from.x * s, y: from.y * s }) : p;
    const w = size ? size.width : outer.width / s;
    const h = size ? size.height : outer.height / s;
    const edges = monitors.map(logicalEdges);
    const r = { x: start.x / s, y: start.y / s, w, h };
    let at = keptOnMonitors(r, edges);
    if (at && dock && rectsOverlap({ ...r, ...at }, barOf(dock))) {
      const home = homeMonitor(dock, edges);
      if (home) at = awayFromDock(dock, home, { w, h }, { w, h }, 8);
    }
    const rect = at ? { ...r, x: at.x, y: at.y } : r;
    const home = homeMonitor(rect, edges);
    if (at) {
      await win.setPosition({ x: roundHalfUp(at.x * s), y: roundHalfUp(at.y * s), physical: true }, label);
      return { moved: true, rect, home };
    }
    if (!from || (roundHalfUp(start.x) === p.x && roundHalfUp(start.y) === p.y)) return { moved: false, rect, home };
    await win.setPosition(from, label);
    return { moved: true, rect, home };
  }

  // Moves a window (the calling one by default) beside the dock when it covers the dock's bar:
  // the palette where its rule beside the dock puts it (at its record's size, as the start-up's
  // check does; its host then fits its height above a dock below it), any other window where
  // `awayFromDock` finds it room on the dock's monitor at its own size. Where that place would
  // still cover the bar, the window stays. `dock` (logical) stands for the dock's rectangle just
  // asked for; it is read without it. Resolves with whether it asked for a move; rejects with
  // the shell's error (no dock among the windows too), the window left where it is.
  async function keepOffDock(label?: string, dock?: Rect): Promise<boolean> {
    const [d, p, outer, raw, monitors] = await Promise.all([
      dock ?? dockRect(), win.outerPosition(label), win.outerSize(label), win.scaleFactor(label), win.availableMonitors(),
    ]);
    const s = raw > 0 ? raw : 1;
    const r = { x: p.x / s, y: p.y / s, w: outer.width / s, h: outer.height / s };
    const bar = barOf(d);
    if (!rectsOverlap(r, bar)) return false;
    const home = homeMonitor(d, monitors.map(logicalEdges));
    if (!home) return false;
    let at: Rect;
    if ((label ?? client.label()) === 'palette') {
      const g = paletteBesideDock(d, home, s);
      at = { x: g.x, y: g.y, ...PALETTE_SIZE };
    } else {
      at = awayFromDock(d, home, { w: r.w, h: r.h }, { w: r.w, h: r.h }, 8);
    }
    if (rectsOverlap(at, bar)) return false;
    await win.setPosition({ x: roundHalfUp(at.x * s), y: roundHalfUp(at.y * s), physical: true }, label);
    return true;
  }

  // The calling window (the dock) as a logical rectangle, and the monitor that holds it.
  async function dockSurroundings(): Promise<{ dock: Rect; edges: Edges; s: number } | null> {
    const [outer, inner, sw] = await Promise.all([win.outerPosition(), win.innerSize(), win.scaleFactor()]);
    const m = monitorHolding(await win.availableMonitors(), outer) ?? (await win.currentMonitor());
    if (!m) return null;
    const s = m.scaleFactor > 0 ? m.scaleFactor : 1;
    const w = sw > 0 ? sw : 1;
    return {
      dock: { x: outer.x / w, y: outer.y / w, w: inner.width / w, h: inner.height / w },
      edges: edgesOf(m, s),
      s,
    };
  }

  const placePaletteBesideDock = () =>
    orNull(async () => {
      const d = await dockSurroundings();
      return d && paletteBesideDock(d.dock, d.edges, d.s);
    });

  const placeNotepadBesideDock = () =>
    orNull(async () => {
      const d = await dockSurroundings();
      return d && besideDock(d.dock, d.edges, d.s, 420, 576, 8, NOTES_LEAST);
    });

  const placeDrawerBesideDock = (width = 500, height = 228, k = 8) =>
    orNull(async () => {
      const d = await dockSurroundings();
      return d && besideDock(d.dock, d.edges, d.s, width, height, k);
    });

  // From the palette; where that covers the dock's bar, away from the dock on the dock's
  // monitor (the two small windows keep their size).
  const placeFromPalette = (width: number, height: number) =>
    orNull(async () => {
      const labels = await win.all();
      if (!labels.includes('palette')) return null;
      const p = await win.outerPosition('palette');
      const raw = await win.scaleFactor('palette').catch(() => 1);
      const s = raw > 0 ? raw : 1;
      const monitors = await win.availableMonitors().catch(() => [] as Monitor[]);
      const m = monitorHolding(monitors, p);
      const placed = fromPalette(p, s, m && edgesOf(m, s), width, height);
      const dock = labels.includes('main') ? await dockRect().catch(() => null) : null;
      if (!dock || !rectsOverlap({ x: placed.x, y: placed.y, w: width, h: height }, barOf(dock))) return placed;
      const home = homeMonitor(dock, monitors.map(logicalEdges));
      if (!home) return placed;
      const size = { w: width, h: height };
      const r = awayFromDock(dock, home, size, size, 8);
      return physical(r.x, r.y, r.w, r.h, s);
    });

  const restoreConfiguratorGeometry = (doc: ConfigDocument | null | undefined) =>
    orNull(async () => {
      const saved = doc?.configuratorPosition;
      if (!saved || isNoPosition(saved)) return null;
      let s = typeof saved.scaleFactor === 'number' && saved.scaleFactor > 0 ? saved.scaleFactor : 0;
      if (!s) {
        s = await Promise.all([win.availableMonitors(), win.outerPosition()])
          .then(([ms, p]) => monitorHolding(ms, p)?.scaleFactor ?? 0, () => 0);
      }
      if (!s) s = await win.scaleFactor().catch(() => 0);
      return configuratorAt(saved, s > 0 ? s : 1);
    });

  // Where the notes window puts a new pinned note; null means centred.
  const pinnedNotePosition = (): Promise<Point | null> =>
    orNull(async () => {
      const count = await win.all().then((ls) => ls.filter((l) => l.startsWith('stikka')).length, () => 0);
      const p = await win.outerPosition();
      const raw = await win.scaleFactor().catch(() => 1);
      const s = raw > 0 ? raw : 1;
      const m = await win.availableMonitors().then((ms) => monitorHolding(ms, p), () => undefined);
      return pinnedNoteCascade(p, s, count, m && edgesOf(m, s));
    });

  // The context menu at a logical screen point, under the main window's scale (1 if unreadable).
  const contextMenuGeometry = async (x: number, y: number): Promise<PlacedGeometry> => {
    const s = await win.scaleFactor().catch(() => 1);
    return contextMenuAt(x, y, s > 0 ? s : 1);
  };

  // The notes window at the document's saved position, else beside the dock, else centred.
  async function createNotepadWindow(doc: ConfigDocument): Promise<boolean> {
    const saved = doc.notepadPosition;
    const placed = isNoPosition(saved) ? await placeNotepadBesideDock() : null;
    const title = textFor(doc.language || 'en', 'sistema.notepad');
    const creation = create(notepadRecord(title, placed ?? saved), 'Error creating notepad:');
    void applyGeometryOnCreate(creation, placed);
    return creation.created;
  }

  return {
    exists,
    create,
    keepOnMonitors,
    keepOffDock,
    // The dock's rectangle, or null when there is no dock or it cannot be read.
    dockRect: () => dockRect().catch(() => null),
    applyGeometryOnCreate,
    positionOf,
    placePaletteBesideDock,
    placeNotepadBesideDock,
    placeDrawerBesideDock,
    placeFromPalette,
    restoreConfiguratorGeometry,
    pinnedNotePosition,
    contextMenuGeometry,
    createNotepadWindow,
    show: (label?: string) => win.show(label),
    focus: (label?: string) => win.focus(label),
    close: (label?: string) => win.close(label),
  };
}

export type WindowManager = ReturnType<typeof createWindowManager>;
