// The drawer window's own store actions: fitting its height to its page's content beside the
// dock (`fitCajonToContent`, behind the `growCajon` throttle), showing it once, writing the
// drawer's part of the settings (`saveCajonConfig`), and putting a shortcut on the dock and
// taking it back.
//
// Run in the drawer window only: "the window" below is the calling window. Sizes are logical
// pixels of the drawer's scale factor. Every shell failure is ignored: the fit stops where it
// failed (a failed move keeps the room it had) and the next size request tries again.

import type { AppConfig, ConfigDocument } from '../shared/client/records';
import type { Monitor, Point, Size } from '../shared/client/shell';
import { buildConfigDocument, keepPromotion } from '../shared/store/configDocument';
import { perStore, type StoreCore } from '../shared/store/store';
import { monitorHolding } from '../shared/windows/geometry';
import { drawerDocument, drawerSave, mergeDrawer, type CajonSave } from './document';
import { promoteShortcut, returnShortcut, type PromoteRequest } from './promotion';

export const CAJON_RESIZE_EVERY_MS = 400;
export const CAJON_TRAILING_MS = 30;
export const CAJON_DEFAULT_WIDTH = 500;

const DOCK_GAP = 4;
const SCREEN_MARGIN = 10;

export interface DrawerSurroundings {
  scale: number;
  outer: Point; // physical
  inner: Size; // physical
  monitors: Monitor[];
  // The dock's outer position and size, physical; none when there is no dock window.
  dock?: { outer: Point; size: Size };
}

export interface DrawerFitPlan {
  wanted: number;
  room: number;
  // Where the window moves to gain room, and the room it then has.
  move?: { x: number; y: number; room: number };
}

// The room below the drawer's top and, when that is too little, the move up that gains more.
export function planDrawerFit(contentHeight: number, d: DrawerSurroundings): DrawerFitPlan {
  const s = d.scale > 0 ? d.scale : 1;
  const left = d.outer.x / s;
  const top = d.outer.y / s;
  const width = d.inner.width / s;
  const height = d.inner.height / s;
  const wanted = Math.round(contentHeight);
  let topLimit = -Infinity;
  let bottomLimit = Infinity;
  const m = monitorHolding(d.monitors, d.outer);
  if (m) {
    topLimit = m.position.y / s + SCREEN_MARGIN;
    bottomLimit = (m.position.y + m.size.height) / s - SCREEN_MARGIN;
  }
  if (d.dock) {
    const dl = d.dock.outer.x / s;
    const dt = d.dock.outer.y / s;
    const dr = dl + d.dock.size.width / s;
    const db = dt + d.dock.size.height / s;
    if (left < dr && dl < left + width && top < db) bottomLimit = Math.min(bottomLimit, dt - DOCK_GAP);
  }
  const roomFrom = (t: number) => Math.floor(bottomLimit - t);
  const room = Math.max(roomFrom(top), Math.round(height));
  const plan: DrawerFitPlan = { wanted, room };
  if (wanted > room) {
    const newTop = Math.max(topLimit, top - (wanted - room));
    const newRoom = roomFrom(newTop);
    if (newRoom > room && newTop < top - 0.5) {
      plan.move = { x: Math.round(left), y: Math.round(newTop), room: newRoom };
    }
  }
  return plan;
}

// The height to give the window for the room it has: the content's, one pixel more while it
// fits, the room when it does not.
export function drawerHeight(wanted: number, room: number): number {
  const h = Math.min(wanted, room);
  return h < room ? h + 1 : h;
}

// The throttle's and the first show's state, one per store.
const fitOf = perStore(() => ({
  lastResize: 0,
  shown: false,
  pending: undefined as [number, boolean, number | undefined] | undefined,
  timer: undefined as ReturnType<typeof setTimeout> | undefined,
}));

async function surroundings(core: StoreCore): Promise<DrawerSurroundings> {
  const win = core.deps.client.shell.windows;
  const [scale, outer, inner, monitors] = await Promise.all([
    win.scaleFactor(),
    win.outerPosition(),
    win.innerSize(),
    win.availableMonitors().catch(() => [] as Monitor[]),
  ]);
  let dock: DrawerSurroundings['dock'];
  const labels = await win.all().catch(() => [] as string[]);
  if (labels.includes('main')) {
    dock = await Promise.all([win.outerPosition('main'), win.outerSize('main')]).then(
      ([o, z]) => ({ outer: o, size: z }),
      () => undefined,
    );
  }
  return { scale, outer, inner, monitors, dock };
}

export async function showCajonOnce(core: StoreCore): Promise<void> {
  const fit = fitOf(core);
  if (fit.shown) return;
  fit.shown = true;
  await core.deps.client.shell.windows.show().catch(() => {});
}

export async function fitCajonToContent(core: StoreCore, contentHeight: number, canShow: boolean, width?: number): Promise<void> {
  if (!(contentHeight > 0)) return;
  const win = core.deps.client.shell.windows;
  const d = await surroundings(core);
  const s = d.scale > 0 ? d.scale : 1;
  const plan = planDrawerFit(contentHeight, d);
  let room = plan.room;
  if (plan.move) {
    const moved = await win.setPosition({ x: plan.move.x, y: plan.move.y }).then(() => true, () => false);
    if (moved) room = plan.move.room;
  }
  const height = drawerHeight(plan.wanted, room);
  const atMax = contentHeight > room;
  if (atMax !== core.get().cajonAtmax) core.set({ cajonAtmax: atMax });
  const innerW = Math.round(d.inner.width / s);
  const w = width !== undefined && width > 0 ? Math.round(width) : innerW > 0 ? innerW : CAJON_DEFAULT_WIDTH;
  if (Math.abs(height - d.inner.height / s) > 1) {
    fitOf(core).lastResize = Date.now();
    await win.setSize({ width: w, height }).catch(() => {});
  }
  if (canShow) await showCajonOnce(core);
}

function run(core: StoreCore, height: number, canShow: boolean, width?: number): Promise<void> {
  return fitCajonToContent(core, height, canShow, width).catch(() => {});
}

// At most one resize per 400 ms: a burst of requests ends in one fit with the newest request,
// 430 ms after the last resize. A request that may show the window runs at once.
export function growCajon(core: StoreCore, height: number, canShow: boolean, width?: number): Promise<void> {
  if (!(height > 0)) return Promise.resolve();
  const fit = fitOf(core);
  if (canShow) {
    fit.pending = undefined;
    if (fit.timer !== undefined) clearTimeout(fit.timer);
    fit.timer = undefined;
    return run(core, height, true, width);
  }
  const elapsed = Date.now() - fit.lastResize;
  if (elapsed >= CAJON_RESIZE_EVERY_MS) return run(core, height, canShow, width);
  fit.pending = [height, canShow, width];
  if (fit.timer === undefined) {
    fit.timer = setTimeout(() => {
      fit.timer = undefined;
      const next = fit.pending;
      fit.pending = undefined;
      if (next) void run(core, ...next);
    }, CAJON_RESIZE_EVERY_MS - elapsed + CAJON_TRAILING_MS);
  }
  return Promise.resolve();
}

// The drawer's keys with the read-modify-write: the page's change, made on `base` (the drawer the
// page had when it made it), is made on the drawer the file holds (mergeDrawer); a shortcut keeps
// the promotion flag the file gives it, for the dock may have promoted or returned it meanwhile.
export function saveCajonConfig(core: StoreCore, c: CajonSave, base: CajonSave | null = null): Promise<boolean> {
  return core.patch(
    (disk) => {
      const merged = disk ? mergeDrawer(base, c, drawerSave(drawerDocument(disk))) : c;
      return {
        shortcutFolders: merged.folders,
        shortcuts: keepPromotion(merged.shortcuts, disk?.shortcuts),
        cajonView: merged.view,
        cajonFabCorner: merged.fabCorner,
        cajonLastFolder: merged.lastFolder,
      };
    },
    '[Cajon] save error:',
  );
}

// Putting a shortcut on the dock and taking it back: read-modify-writes of the lists the file
// holds (promotion.ts); nothing is written when nothing changes.
function changeLists(core: StoreCore, change: (config: ConfigDocument) => ConfigDocument | null, warnText: string) {
  return core.patch((disk) => {
    const next = change(disk ?? buildConfigDocument(core.get()));
    return next && ({ buttons: next.buttons, shortcuts: next.shortcuts } as Partial<AppConfig>);
  }, warnText);
}

export const putShortcutOnDock = (core: StoreCore, req: PromoteRequest) =>
  changeLists(core, (config) => promoteShortcut(config, req), '[Cajon] promote error:');

export const takeShortcutOffDock = (core: StoreCore, id: string) =>
  changeLists(core, (config) => returnShortcut(config, id), '[Cajon] return error:');

export const cajonActions = { growCajon, showCajonOnce, fitCajonToContent, saveCajonConfig, putShortcutOnDock, takeShortcutOffDock };
