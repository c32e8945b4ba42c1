// The dock's bar in window `main`: puts the window back where the user left it (or, when that is
// off every monitor, onto the nearest one), draws the buttons in list order (the ghost button and
// its hint while nothing is configured), sizes the window to its content (a bar wider than its
// monitor scrolls inside it), keeps it on the monitors when they change, reorders buttons by
// dragging and moves the whole window in positioning mode, saving the new place at once.
//
// Reading and writing go through the store; the view writes nothing itself. Failures: a position
// that cannot be applied is logged ("Error applying position:") and the bar is drawn where the
// window is; a position that cannot be read in positioning mode saves nothing.
import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { buttonListActions } from '../shared/actions/buttons';
import type { ButtonConfig } from '../shared/client/records';
import { isNoPosition } from '../shared/store/state';
import type { ActionsOf } from '../shared/store/store';
import { useApp, useStoreValue, type App } from '../shared/store/useStore';
import { useTexts } from '../shared/texts/useTexts';
import { roundHalfUp } from '../shared/windows/geometry';
import type { Logger } from '../shared/logger';
import { DOCK_MARGIN, dockActions } from './dockActions';
import { DockButton } from './DockButton';
import { useDockLog, useOpenMenu } from './dockHooks';
import { createFrameKeeper } from './startupFrame';

// The ghost is 44 px square whatever the size; the scale transform draws it larger or smaller
// without moving anything around it, so its box gets the margin the scaled button takes (or
// gives back): the bar neither clips its outline nor lets it cover the hint.
const GHOST_PX = 44;
const ghostMargin = (size: number) => (GHOST_PX * (size - 1)) / 2;

function GhostButton() {
  const size = useStoreValue((s) => s.size);
  const opacity = useStoreValue((s) => s.opacity);
  const openMenu = useOpenMenu();
  return (
    <div class="button-scale-wrapper" style={{ transform: `scale(${size})`, margin: `${ghostMargin(size)}px` }}>
      <button
        class="ghost-btn"
        style={{ opacity }}
        onClick={(e) => {
          e.preventDefault();
          e.stopPropagation();
        }}
        onContextMenu={(e) => openMenu(e)}
      >
        <span class="emoji">➕</span>
        <span class="label">Mirvane</span>
      </button>
    </div>
  );
}

function DockSeparator({ b }: { b: ButtonConfig }) {
  const openMenu = useOpenMenu();
  return (
    <div class="separator" onContextMenu={(e) => openMenu(e, b.id)}>
      |
    </div>
  );
}

// Moves the window to the saved position (physical pixels when the position carries the scale it
// was taken under, logical otherwise), or onto the nearest monitor when that place is off every
// monitor; with none saved the window stays where the shell made it (the centre; the shell
// refuses the explicit request), kept on the monitors. Resolves with the widest the window may
// be on its monitor, when that could be read.
async function restorePosition({ client, store }: App<ActionsOf<readonly [typeof dockActions]>>, log: Logger): Promise<number | undefined> {
  const p = store.get().position;
  const w = client.shell.windows;
  if (isNoPosition(p)) await w.center().catch((e) => log.warn('Error applying position:', e));
  try {
    return await store.actions.keepDockOnScreen(true);
  } catch (e) {
    log.warn('Error applying position:', e);
  }
  return undefined;
}

// With no saved position the first fit keeps the window's centre where the shell put it, so a
// first run shows the dock centred at its own size.
async function fitKeepingCentre({ client, store }: App<ActionsOf<readonly [typeof dockActions]>>): Promise<void> {
  const w = client.shell.windows;
  try {
    const [p, size, raw] = await Promise.all([w.outerPosition(), w.outerSize(), w.scaleFactor()]);
    const fitted = await store.actions.resizeDock();
    if (!fitted) return;
    const s = raw > 0 ? raw : 1;
    const x = roundHalfUp(p.x + size.width / 2 - (fitted.width * s) / 2);
    const y = roundHalfUp(p.y + size.height / 2 - (fitted.height * s) / 2);
    await w.setPosition({ x, y, physical: true });
    await store.actions.clearTheBar({ x: x / s, y: y / s, w: fitted.width, h: fitted.height });
  } catch {
    // The dock stays where it is.
  }
}

interface DragView {
  from: number | null;
  target: number | null;
}

const NO_DRAG: DragView = { from: null, target: null };

export function DockBarView() {
  const app = useApp(dockActions, buttonListActions);
  const { client, store } = app;
  const log = useDockLog();
  const { t } = useTexts();
  const buttons = useStoreValue((s) => s.buttons);
  const configured = useStoreValue((s) => s.configured);
  const opacity = useStoreValue((s) => s.opacity);
  const orderMode = useStoreValue((s) => s.orderMode);
  const showNames = useStoreValue((s) => s.showNames);
  const textSize = useStoreValue((s) => s.textSize);
  const size = useStoreValue((s) => s.size);
  const language = useStoreValue((s) => s.language);
  const positioning = useStoreValue((s) => s.isPositioning);
  const update = useStoreValue((s) => s.updateAvailable && !s.updateSeen);
  const [ready, setReady] = useState(false);
  // The widest the window may be on its monitor: a bar wider than that scrolls inside it.
  const [room, setRoom] = useState<number | undefined>(undefined);
  const [scrolling, setScrolling] = useState(false);
  const rowRef = useRef<HTMLDivElement>(null);
  const [dragView, setDragView] = useState<DragView>(NO_DRAG);
  // The drag's truth, read and cleared synchronously: the root and the window both react to one
  // release, and the drop must apply once.
  const drag = useRef<DragView>({ ...NO_DRAG });
  const rootRef = useRef<HTMLDivElement>(null);
  const barRef = useRef<HTMLDivElement>(null);
  const positioningRef = useRef(positioning);
  positioningRef.current = positioning;

  useEffect(() => {
    void restorePosition(app, log).then((widest) => {
      setRoom(widest);
      setReady(true);
    });
  }, []);

  // A monitor unplugged or switched off, or a new screen size: the dock (and every other window)
  // comes back onto a monitor, and the dock to its saved place once that is on one again.
  useEffect(() => {
    let stop: (() => void) | undefined;
    let gone = false;
    void client.events
      .listen('monitors-changed', () => void store.actions.followMonitors().then(setRoom))
      .then((s) => (gone ? s() : (stop = s)), () => {});
    return () => {
      gone = true;
      stop?.();
    };
  }, []);

  // The row scrolls once the bar is cut to the room: every button stays reachable.
  useLayoutEffect(() => {
    const row = rowRef.current;
    if (!row) return;
    const over = room !== undefined && row.scrollWidth > row.clientWidth + 1;
    if (over !== scrolling) setScrolling(over);
  });
  const onRowWheel = (e: WheelEvent) => {
    const row = rowRef.current;
    if (!scrolling || !row || e.deltaX !== 0 || e.deltaY === 0) return;
    e.preventDefault();
    row.scrollLeft += e.deltaY;
  };

  // The shell's start-up picture of the dock: gives way once the ready bar is drawn, and is taken
  // anew once the dock has settled after a change.
  const keeper = useRef<ReturnType<typeof createFrameKeeper> | null>(null);
  useEffect(() => {
    const k = createFrameKeeper({
      framePainted: () => client.shell.windows.framePainted(),
      frameSettled: () => client.shell.windows.frameSettled(),
      flushSave: () => store.flushSave(),
      busy: () => store.get().isPositioning || drag.current.from !== null,
      nextFrame: (fn) => requestAnimationFrame(() => fn()),
    });
    keeper.current = k;
    const stop = store.subscribe(() => k.changed());
    const onResize = () => k.changed();
    window.addEventListener('resize', onResize);
    return () => {
      stop();
      window.removeEventListener('resize', onResize);
      k.stop();
    };
  }, []);
  useEffect(() => {
    if (!ready) return;
    keeper.current?.painted();
    keeper.current?.changed();
  });

  // The window follows the bar: at every change of what it holds, and whenever the bar's own
  // size changes (a text that grew, the positioning border easing in). After the first fit, once
  // the bar is drawn, the dock has its own size and place (with none saved, centred where the
  // shell put it) and says so.
  const fitted = useRef(false);
  useEffect(() => {
    if (!ready) return;
    if (fitted.current) return void store.actions.resizeDock();
    fitted.current = true;
    const first = isNoPosition(store.get().position) ? fitKeepingCentre(app) : store.actions.resizeDock();
    void first.then(() => store.actions.setDockPlaced());
  }, [ready, buttons, showNames, textSize, size, configured, positioning, language]);
  useEffect(() => {
    const bar = barRef.current;
    if (!ready || !bar || typeof ResizeObserver === 'undefined') return;
    let first = true;
    const observer = new ResizeObserver(() => {
      if (first) return void (first = false); // the observation's own first report
      void store.actions.resizeDock();
    });
    observer.observe(bar);
    return () => observer.disconnect();
  }, [ready]);

  // ---- positioning mode ----
  const saveStep = async (): Promise<boolean> => {
    try {
      const w = client.shell.windows;
      const [p, raw] = await Promise.all([w.outerPosition(), w.scaleFactor()]);
      const s = raw > 0 ? raw : 1;
      store.actions.setPosition({ x: p.x / s, y: p.y / s, scaleFactor: s });
      store.actions.savePosition();
      return true;
    } catch (e) {
      log.warn('Error saving position:', e);
      return false;
    }
  };
  const finish = async () => {
    await saveStep();
    store.actions.setPositioning(false);
    // Moved by the user, maybe onto another monitor: the room of the one it is on now.
    setRoom(await store.actions.keepDockOnScreen(false).catch(() => room));
  };

  useEffect(() => {
    if (!positioning) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') void finish();
    };
    const onDown = (e: MouseEvent) => {
      if (rootRef.current && e.target instanceof Node && !rootRef.current.contains(e.target)) void finish();
    };
    document.addEventListener('keydown', onKey);
    document.addEventListener('mousedown', onDown);
    return () => {
      document.removeEventListener('keydown', onKey);
      document.removeEventListener('mousedown', onDown);
    };
  }, [positioning]);

  // The shell moves the window while the button is held and answers when the move ends: the
  // position read then is the new one.
  const onOverlayDown = (e: MouseEvent) => {
    if (e.button !== 0) return;
    e.preventDefault();
    client.shell.windows.startDragging().then(
      () => void (positioningRef.current && saveStep()),
      (err) => log.warn('Error saving position:', err),
    );
  };

  // ---- reordering ----
  const endDrag = (): boolean => {
    const { from, target } = drag.current;
    if (from === null) return false;
    drag.current = { ...NO_DRAG };
    setDragView(NO_DRAG);
    if (target !== null && target !== from) store.actions.reorderButtons(from, target);
    return true;
  };

  useEffect(() => {
    const onUp = () => {
      endDrag();
      if (positioningRef.current) void finish();
    };
    window.addEventListener('mouseup', onUp);
    return () => window.removeEventListener('mouseup', onUp);
  }, []);

  const onRootUp = () => {
    const dragged = endDrag();
    if (positioningRef.current && !dragged) void saveStep();
  };

  // A press on a control of the button (the volume slider) is the control's: its default must
  // stay, or the engine never moves the range. Reordering starts from the rest of the button.
  const onWrapperDown = (i: number) => (e: MouseEvent) => {
    if (orderMode !== 'drag' && !(orderMode === 'ctrlDrag' && e.ctrlKey)) return;
    if (e.target instanceof Element && e.target.closest('input, select, textarea')) return;
    e.preventDefault();
    drag.current = { from: i, target: null };
    setDragView({ from: i, target: null });
  };
  const onWrapperEnter = (j: number) => () => {
    const d = drag.current;
    if (d.from === null || j === d.from) return;
    d.target = j;
    setDragView({ from: d.from, target: j });
  };

  if (!ready) return null;

  const bar = ['toolbar'];
  bar.push(positioning ? 'positioning' : `order-${orderMode}`);
  if (update) bar.push('update-available');
  if (opacity >= 1) bar.push('solid');
  if (scrolling) bar.push('scrolling');

  return (
    <div
      ref={rootRef}
      class={`toolbar-container${positioning ? ' positioning' : ''}`}
      style={{ opacity }}
      onMouseUp={onRootUp}
      onClick={(e) => e.stopPropagation()}
      onContextMenu={(e) => e.preventDefault()}
    >
      <div ref={barRef} class={bar.join(' ')} style={room === undefined ? undefined : { maxWidth: `${room - DOCK_MARGIN}px` }}>
        {positioning ? <div class="positioning-overlay" onMouseDown={onOverlayDown} /> : <div class="drag-region" />}
        <div ref={rowRef} class="tools-row" onWheel={onRowWheel}>
          {(!configured || buttons.length === 0) && (
            <div class="button-hint-group">
              <GhostButton />
              {showNames && <div class={`hint ${textSize}`}>{t('toolbar.hint')}</div>}
            </div>
          )}
          {buttons.map((b, i) => {
            const separator = b.action === 'separator';
            const classes = [separator ? 'separator-wrapper' : 'button-wrapper'];
            if (dragView.from === i) classes.push('dragging');
            if (dragView.target === i) classes.push('drag-over');
            return (
              <div key={b.id} class={classes.join(' ')} onMouseDown={onWrapperDown(i)} onMouseEnter={onWrapperEnter(i)}>
                {separator ? <DockSeparator b={b} /> : <DockButton b={b} />}
              </div>
            );
          })}
        </div>
      </div>
      {positioning && (
        <button class="positioning-fix-btn" onClick={() => void finish()}>
          {t('toolbar.pinPosition')}
        </button>
      )}
    </div>
  );
}
