// Scroll bars a pen can use. A pen's press on a native scroll bar does not drag its thumb in the
// web engine, and the thumb of a 6 px bar is hard to hit, so the settings window installs two
// helpers over its scrolling areas (given as CSS selectors):
//   attachPenScrollDrag   a pen press on the native thumb (6 px of slack) drags the box's scroll;
//   attachPenScrollbars   a drawn bar (`mv-penbar` > `mv-penbar-thumb`) laid over each box,
//                         dragged with any pointer, updated on the animation frame after
//                         anything that can move it: a scroll, a size change, a change of the
//                         page (and twice a second besides). Updating on every frame instead
//                         kept the idle settings window at 7 % of a core.
// Each returns the function that removes what it installed. Both swallow their own exceptions:
// a scroll bar that misbehaves must never break the window.

type Remove = () => void;

const MIN_NATIVE_THUMB = 20;
const PEN_SLACK = 6;
const MIN_TRAVEL = 4;
const MIN_OVERLAY_THUMB = 24;
const MIN_OVERLAY_WIDTH = 12;

function matching(doc: Document, selectors: readonly string[]): HTMLElement[] {
  const out: HTMLElement[] = [];
  for (const sel of selectors) {
    try {
      doc.querySelectorAll<HTMLElement>(sel).forEach((el) => out.includes(el) || out.push(el));
    } catch {
      // A selector that does not parse is skipped.
    }
  }
  return out;
}

interface Box {
  el: HTMLElement;
  rect: DOMRect;
  borderTop: number;
  borderRight: number;
  borderBottom: number;
  barWidth: number;
}

function measure(el: HTMLElement): Box {
  const cs = getComputedStyle(el);
  const px = (v: string) => parseFloat(v) || 0;
  const borderLeft = px(cs.borderLeftWidth);
  const borderRight = px(cs.borderRightWidth);
  return {
    el,
    rect: el.getBoundingClientRect(),
    borderTop: px(cs.borderTopWidth),
    borderRight,
    borderBottom: px(cs.borderBottomWidth),
    barWidth: el.offsetWidth - el.clientWidth - borderLeft - borderRight,
  };
}

// Thumb of the native bar: its length (at least 20) and top within the track, or null when there
// is nothing to drag.
function nativeThumb(el: HTMLElement): { length: number; top: number; ratio: number } | null {
  const H = el.clientHeight;
  const R = el.scrollHeight - H;
  if (R <= 0) return null;
  const T = Math.max(MIN_NATIVE_THUMB, Math.round((H * H) / el.scrollHeight));
  if (H - T <= MIN_TRAVEL) return null;
  return { length: T, top: (el.scrollTop / R) * (H - T), ratio: R / (H - T) };
}

export function attachPenScrollDrag(selectors: readonly string[], doc: Document = document): Remove {
  let drag: { el: HTMLElement; id: number; startTop: number; startY: number; ratio: number; lost: () => void } | null = null;

  const end = () => {
    if (!drag) return;
    const { el, id, lost } = drag;
    drag = null;
    el.removeEventListener('lostpointercapture', lost);
    try {
      if (el.hasPointerCapture(id)) el.releasePointerCapture(id);
    } catch {
      // The capture is gone already.
    }
  };

  const down = (e: PointerEvent) => {
    try {
      if (drag || e.pointerType !== 'pen' || e.button !== 0) return;
      if (e.target instanceof Element && e.target.closest('.mv-penbar')) return;
      let best: Box | null = null;
      for (const el of matching(doc, selectors)) {
        const cs = getComputedStyle(el);
        if (cs.overflowY !== 'scroll' && cs.overflowY !== 'auto') continue;
        if (el.scrollHeight - el.clientHeight <= 2) continue;
        const b = measure(el);
        if (b.barWidth < 4) continue;
        const right = b.rect.right - b.borderRight;
        const inStrip =
          e.clientX >= right - b.barWidth && e.clientX <= right &&
          e.clientY >= b.rect.top + b.borderTop && e.clientY <= b.rect.bottom - b.borderBottom;
        if (!inStrip) continue;
        if (!best || b.rect.width * b.rect.height < best.rect.width * best.rect.height) best = b;
      }
      if (!best) return;
      const thumb = nativeThumb(best.el);
      if (!thumb) return;
      const y = e.clientY - (best.rect.top + best.borderTop);
      if (y < thumb.top - PEN_SLACK || y > thumb.top + thumb.length + PEN_SLACK) return;
      e.preventDefault();
      const el = best.el;
      const lost = () => end();
      drag = { el, id: e.pointerId, startTop: el.scrollTop, startY: e.clientY, ratio: thumb.ratio, lost };
      el.setPointerCapture(e.pointerId);
      el.addEventListener('lostpointercapture', lost);
    } catch {
      end();
    }
  };
  const move = (e: PointerEvent) => {
    try {
      if (drag && e.pointerId === drag.id) drag.el.scrollTop = drag.startTop + (e.clientY - drag.startY) * drag.ratio;
    } catch {
      // Ignored: the next move tries again.
    }
  };
  const up = (e: PointerEvent) => {
    try {
      if (drag && e.pointerId === drag.id) end();
    } catch {
      // Ignored.
    }
  };

  doc.addEventListener('pointerdown', down, true);
  doc.addEventListener('pointermove', move, true);
  doc.addEventListener('pointerup', up, true);
  doc.addEventListener('pointercancel', up, true);
  return () => {
    end();
    doc.removeEventListener('pointerdown', down, true);
    doc.removeEventListener('pointermove', move, true);
    doc.removeEventListener('pointerup', up, true);
    doc.removeEventListener('pointercancel', up, true);
  };
}

interface Overlay {
  bar: HTMLDivElement;
  thumb: HTMLDivElement;
  anchor: HTMLElement;
  written: Record<string, string>;
}

function anchorOf(el: HTMLElement, doc: Document): HTMLElement | null {
  for (let p = el.parentElement; p && p !== doc.documentElement; p = p.parentElement) {
    if (getComputedStyle(p).position !== 'static') return p;
  }
  return doc.body;
}

export function attachPenScrollbars(selectors: readonly string[], doc: Document = document): Remove {
  const win = doc.defaultView ?? window;
  const overlays = new Map<HTMLElement, Overlay>();
  let frame = 0;
  let stopped = false;

  const write = (o: Overlay, target: HTMLElement, prop: 'right' | 'top' | 'height' | 'width', value: number) => {
    const key = (target === o.thumb ? 'thumb.' : '') + prop;
    const text = `${value}px`;
    if (o.written[key] === text) return;
    o.written[key] = text;
    target.style[prop] = text;
  };

  const create = (el: HTMLElement): Overlay | null => {
    const anchor = anchorOf(el, doc);
    if (!anchor) return null;
    const bar = doc.createElement('div');
    bar.className = 'mv-penbar';
    const thumb = doc.createElement('div');
    thumb.className = 'mv-penbar-thumb';
    bar.appendChild(thumb);
    anchor.appendChild(bar);
    const o: Overlay = { bar, thumb, anchor, written: {} };
    thumb.addEventListener('pointerdown', (e) => startDrag(el, o, e));
    thumb.addEventListener(
      'wheel',
      (e) => {
        el.scrollTop += e.deltaY;
        e.preventDefault();
      },
      { passive: false },
    );
    return o;
  };

  const startDrag = (el: HTMLElement, o: Overlay, e: PointerEvent) => {
    try {
      if (e.button !== 0) return;
      e.preventDefault();
      const H = el.clientHeight;
      const range = el.scrollHeight - H;
      const length = Math.max(MIN_OVERLAY_THUMB, Math.round((H * H) / el.scrollHeight));
      if (H - length <= MIN_TRAVEL || range <= 0) return;
      const startTop = el.scrollTop;
      const startY = e.clientY;
      const id = e.pointerId;
      o.thumb.classList.add('dragging');
      o.thumb.setPointerCapture(id);
      const move = (m: PointerEvent) => {
        if (m.pointerId === id) el.scrollTop = startTop + (m.clientY - startY) * (range / (H - length));
      };
      const done = (u: PointerEvent) => {
        if (u.pointerId !== id) return;
        o.thumb.classList.remove('dragging');
        o.thumb.removeEventListener('pointermove', move);
        o.thumb.removeEventListener('pointerup', done);
        o.thumb.removeEventListener('pointercancel', done);
      };
      o.thumb.addEventListener('pointermove', move);
      o.thumb.addEventListener('pointerup', done);
      o.thumb.addEventListener('pointercancel', done);
    } catch {
      o.thumb.classList.remove('dragging');
    }
  };

  const place = (el: HTMLElement, o: Overlay) => {
    try {
      const cs = getComputedStyle(el);
      const b = measure(el);
      const H = el.clientHeight;
      const range = el.scrollHeight - H;
      const anchorRect = o.anchor.getBoundingClientRect();
      const length = Math.max(MIN_OVERLAY_THUMB, Math.round((H * H) / el.scrollHeight));
      const hidden =
        cs.display === 'none' || cs.visibility === 'hidden' || range <= 2 || b.barWidth < 4 ||
        b.rect.height < 8 || anchorRect.width === 0 || anchorRect.height === 0 || H - length <= MIN_TRAVEL;
      if (hidden) {
        o.bar.classList.remove('on');
        return;
      }
      o.bar.classList.add('on');
      const zoomRaw = o.anchor.offsetWidth === 0 ? 1 : anchorRect.width / o.anchor.offsetWidth;
      const Z = Number.isFinite(zoomRaw) && zoomRaw > 0.01 ? zoomRaw : 1;
      const top = (el.scrollTop / range) * (H - length);
      write(o, o.bar, 'right', (anchorRect.right - (b.rect.right - b.borderRight)) / Z);
      write(o, o.bar, 'top', (b.rect.top + b.borderTop - anchorRect.top) / Z);
      write(o, o.bar, 'height', b.rect.height / Z);
      write(o, o.bar, 'width', Math.max(b.barWidth, MIN_OVERLAY_WIDTH) / Z);
      write(o, o.thumb, 'height', length / Z);
      write(o, o.thumb, 'top', top / Z);
    } catch {
      o.bar.classList.remove('on');
    }
  };

  // Boxes, their contents and anchors whose size is watched (a size change moves a bar).
  const sized = typeof ResizeObserver === 'function' ? new ResizeObserver(() => schedule()) : null;
  const watched = new Set<Element>();
  const watch = (el: Element) => {
    if (!sized || watched.has(el)) return;
    watched.add(el);
    sized.observe(el);
  };

  const update = () => {
    scheduled = false;
    if (stopped || doc.visibilityState === 'hidden') return;
    try {
      for (const el of matching(doc, selectors)) {
        let o = overlays.get(el);
        if (!o) {
          const made = create(el);
          if (!made) continue;
          overlays.set(el, (o = made));
          watch(o.anchor);
        }
        watch(el);
        for (const child of el.children) if (!child.classList.contains('mv-penbar')) watch(child);
        place(el, o);
      }
      for (const [el, o] of overlays) {
        if (!el.isConnected || !o.anchor.isConnected) {
          o.bar.remove();
          overlays.delete(el);
        }
      }
    } catch {
      // The next update tries again.
    }
  };
  let scheduled = false;
  const schedule = () => {
    if (scheduled || stopped) return;
    scheduled = true;
    frame = win.requestAnimationFrame(update);
  };

  // The bars' own writes are not changes of the page.
  const changed = new MutationObserver((records) => {
    if (records.some((r) => !(r.target instanceof Element && r.target.closest('.mv-penbar')))) schedule();
  });
  changed.observe(doc.body ?? doc.documentElement, { childList: true, subtree: true, attributes: true, characterData: true });
  doc.addEventListener('scroll', schedule, true);
  doc.addEventListener('visibilitychange', schedule);
  win.addEventListener('resize', schedule);
  // Anything the observers cannot see (a font that loads late, an animation that changes a size).
  const slow = win.setInterval(schedule, 500);
  schedule();

  return () => {
    stopped = true;
    win.cancelAnimationFrame(frame);
    win.clearInterval(slow);
    changed.disconnect();
    sized?.disconnect();
    doc.removeEventListener('scroll', schedule, true);
    doc.removeEventListener('visibilitychange', schedule);
    win.removeEventListener('resize', schedule);
    for (const o of overlays.values()) o.bar.remove();
    overlays.clear();
  };
}
