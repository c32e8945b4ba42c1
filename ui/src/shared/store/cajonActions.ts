// The drawer window's own store actions: fitting its height to its page's content beside the
// dock (`fitCajonToContent`, behind the `growCajon` throttle) and showing it once.
//
// Run in the drawer window only: "the window" below is the calling window. Sizes are logical
// pixels of the drawer's scale factor. Every shell failure is ignored: the fit stops where it
// failed (a failed move keeps the room it had) and the next size request tries again.

import type { Monitor, Point, Size } from '../client/shell';
import { monitorHolding } from '../windows/geometry';
import type { StoreCore } from './store';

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

export function cajonActions(core: StoreCore) {
  const win = core.deps.client.shell.windows;
  let lastResize = 0;
  let shown = false;
  let pending: [number, boolean, number | undefined] | undefined;
  let timer: ReturnType<typeof setTimeout> | undefined;

  async function surroundings(): Promise<DrawerSurroundings> {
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

  async function showCajonOnce(): Promise<void> {
    if (shown) return;
    shown = true;
    await win.show().catch(() => {});
  }

  async function fitCajonToContent(contentHeight: number, canShow: boolean, width?: number): Promise<void> {
    if (!(contentHeight > 0)) return;
    const d = await surroundings();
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
      lastResize = Date.now();
      await win.setSize({ width: w, height }).catch(() => {});
    }
    if (canShow) await showCajonOnce();
  }

  function run(height: number, canShow: boolean, width?: number): Promise<void> {
    return fitCajonToContent(height, canShow, width).catch(() => {});
  }

  // At most one resize per 400 ms: a burst of requests ends in one fit with the newest request,
  // 430 ms after the last resize. A request that may show the window runs at once.
  function growCajon(height: number, canShow: boolean, width?: number): Promise<void> {
    if (!(height > 0)) return Promise.resolve();
    if (canShow) {
      pending = undefined;
      if (timer !== undefined) clearTimeout(timer);
      timer = undefined;
      return run(height, true, width);
    }
    const elapsed = Date.now() - lastResize;
    if (elapsed >= CAJON_RESIZE_EVERY_MS) return run(height, canShow, width);
    pending = [height, canShow, width];
    if (timer === undefined) {
      timer = setTimeout(() => {
        timer = undefined;
        const next = pending;
        pending = undefined;
        if (next) void run(...next);
      }, CAJON_RESIZE_EVERY_MS - elapsed + CAJON_TRAILING_MS);
    }
    return Promise.resolve();
  }

  return { growCajon, showCajonOnce, fitCajonToContent };
}
