// @vitest-environment happy-dom
import { render } from 'preact';
import { act } from 'preact/test-utils';
import { describe, expect, it, vi } from 'vitest';
import type { ButtonConfig, WindowPosition } from '../shared/client/records';
import { AppContext } from '../shared/store/useStore';
import { monitor } from '../shared/testing/fake';
import { testApp } from '../shared/testing/testApp';
import { DockBarView } from './DockBarView';
import { mountPoint } from '../shared/testing/testMount';

const mounted = mountPoint();

const key = (id: number, label: string): ButtonConfig => ({ id, type: 'keyboard', action: `key:${label.toLowerCase()}`, label, emoji: '⌨️' });
const flush = () => act(async () => void (await new Promise((r) => setTimeout(r, 0))));

async function dock(state: Record<string, unknown>, scale = 1) {
  const app = testApp({ windows: { main: { x: 300 * scale, y: 200 * scale, width: 400, height: 200, scale } } });
  app.fake.reply('do_simulate_key', 'ok').reply('save_config', null).reply('load_config', { version: 1 });
  app.store.set({ configured: true, ...state });
  await act(async () => render(<AppContext.Provider value={app}><DockBarView /></AppContext.Provider>, mounted.el));
  await flush();
  await flush();
  return app;
}

const labels = (app: ReturnType<typeof testApp>) => app.store.get().buttons.map((b) => b.label).join(' ');
const wrappers = () => [...mounted.el.querySelectorAll<HTMLElement>('.tools-row > div')];
const mouse = (el: Element, type: string, init: MouseEventInit = {}) =>
  act(async () => void el.dispatchEvent(new MouseEvent(type, { bubbles: true, cancelable: true, ...init })));

describe('position restore', () => {
  it('a position taken under a scale factor restores to whole physical pixels', async () => {
    const app = await dock({ position: { x: 572.5714, y: 100, scaleFactor: 1.75 } });
    expect(app.fake.callsOf('plugin:window|set_position')[0]).toEqual({ x: 1002, y: 175, physical: true });
    expect(mounted.el.querySelector('.toolbar')).not.toBeNull();
  });

  it('without one it is logical; with none saved the refused centring is logged and the bar still drawn', async () => {
    const app = await dock({ position: { x: 40, y: 60 } });
    expect(app.fake.callsOf('plugin:window|set_position')[0]).toEqual({ x: 40, y: 60 });

    render(null, mounted.el);
    const first = await dock({ configured: false, position: { x: 0, y: 0 } });
    expect(first.log.lines).toEqual([
      { level: 'warn', text: 'Error applying position:', error: 'Command plugin:window|center not allowed by ACL' },
    ]);
    expect(mounted.el.querySelector('.button-hint-group .ghost-btn')).not.toBeNull();
  });

  it('not configured with buttons: the ghost group first, then the buttons', async () => {
    await dock({ configured: false, buttons: [key(1, 'A')] });
    expect(wrappers().map((w) => w.className)).toEqual(['button-hint-group', 'button-wrapper']);
  });
});

describe('on the monitors', () => {
  async function docked(position: WindowPosition, monitors: ReturnType<typeof monitor>[], extra: Record<string, object> = {}) {
    const app = testApp({ monitors, windows: { main: { x: 300, y: 200, width: 400, height: 80 }, ...extra } });
    app.fake.reply('save_config', null).reply('load_config', { version: 1 });
    app.store.set({ configured: true, buttons: [key(1, 'A')], position });
    await act(async () => render(<AppContext.Provider value={app}><DockBarView /></AppContext.Provider>, mounted.el));
    await flush();
    await flush();
    return app;
  }
  const place = (app: ReturnType<typeof testApp>, label = 'main') => {
    const w = app.fake.windows.get(label)!;
    return [w.x, w.y];
  };
  const changed = async (app: ReturnType<typeof testApp>, monitors: ReturnType<typeof monitor>[]) => {
    app.fake.monitors = monitors;
    await act(async () => app.fake.deliver('monitors-changed', {}));
    await flush();
    await flush();
  };

  it('a place saved off every monitor starts on the nearest one, the saved place kept', async () => {
    const app = await docked({ x: 2500, y: 500, scaleFactor: 1 }, [monitor(0, 0, 1600, 1000)]);
    expect(place(app)).toEqual([1190, 500]);
    expect(app.store.get().position).toEqual({ x: 2500, y: 500, scaleFactor: 1 });
    expect(app.fake.callsOf('save_config')).toEqual([]);
  });

  it('follows a monitor switched off and back, and brings the side windows onto the screen', async () => {
    const two = [monitor(0, 0, 1600, 1000), monitor(1600, 0, 1600, 1000)];
    const app = await docked({ x: 2000, y: 500 }, two, { palette: { x: 2600, y: 300, width: 544, height: 504 } });
    expect(place(app)).toEqual([2000, 500]);
    await changed(app, [monitor(0, 0, 1600, 1000)]);
    // The palette clamped onto the screen would cover the dock's bar: it goes left of the dock.
    expect([place(app), place(app, 'palette')]).toEqual([[1190, 500], [642, 486]]);
    await changed(app, two);
    expect([place(app), place(app, 'palette')]).toEqual([[2000, 500], [642, 486]]);
    await changed(app, [monitor(0, 0, 1024, 600)]);
    expect([place(app), place(app, 'palette')]).toEqual([[614, 500], [66, 86]]);
  });

  it('cuts the bar to its monitor, whose room it learns again after a change', async () => {
    const app = await docked({ x: 100, y: 100 }, [monitor(0, 0, 1024, 600)]);
    const bar = () => mounted.el.querySelector<HTMLElement>('.toolbar')!.style.maxWidth;
    expect(bar()).toBe('1008px');
    await changed(app, [monitor(0, 0, 800, 600)]);
    expect(bar()).toBe('784px');
  });
});

describe('reordering', () => {
  const abc = [key(1, 'A'), key(2, 'B'), key(3, 'C')];

  it('Ctrl + drag: a press without Ctrl starts no drag and the click runs the action', async () => {
    const app = await dock({ buttons: abc });
    const [a, , c] = wrappers();
    await mouse(a, 'mousedown');
    await mouse(c, 'mouseenter');
    await mouse(c, 'mouseup');
    expect(labels(app)).toBe('A B C');
    await act(async () => a.querySelector('button')!.click());
    expect(app.fake.callsOf('do_simulate_key')).toEqual([{ key: 'a' }]);
  });

  it.each([
    [0, 1, 'B A C'],
    [0, 2, 'B C A'],
    [2, 0, 'C A B'],
  ])('dragging %i onto %i gives %s, and the release may be anywhere', async (from, to, order) => {
    const app = await dock({ buttons: abc, orderMode: 'drag' });
    const w = wrappers();
    await mouse(w[from], 'mousedown');
    expect(w[from].classList.contains('dragging')).toBe(true);
    await mouse(w[to], 'mouseenter');
    await mouse(w[from], 'mouseenter'); // back over itself: the target stays
    expect(w[to].classList.contains('drag-over')).toBe(true);
    await act(async () => void window.dispatchEvent(new MouseEvent('mouseup')));
    expect(labels(app)).toBe(order);
    expect(mounted.el.querySelector('.dragging, .drag-over')).toBeNull();
  });

  it.each([
    ['drag', {}],
    ['ctrlDrag', { ctrlKey: true }],
  ])('in %s mode a press on the volume slider stays the slider\'s; the rest of its button drags', async (orderMode, keys) => {
    const volume: ButtonConfig = { id: 5, type: 'media', action: 'volume', label: 'Vol', emoji: '🔊', isSlider: true };
    const app = await dock({ buttons: [volume, key(2, 'B')], orderMode });
    const press = new MouseEvent('mousedown', { bubbles: true, cancelable: true, ...keys });
    await act(async () => void mounted.el.querySelector('.volume-slider-input')!.dispatchEvent(press));
    expect(press.defaultPrevented).toBe(false);
    expect(mounted.el.querySelector('.dragging')).toBeNull();

    await mouse(mounted.el.querySelector('.slider-emoji')!, 'mousedown', keys);
    await mouse(wrappers()[1], 'mouseenter');
    await act(async () => void window.dispatchEvent(new MouseEvent('mouseup')));
    expect(labels(app)).toBe('B Vol');
  });

  it('a Ctrl press drags; the root and the window both seeing the release move it once', async () => {
    const app = await dock({ buttons: abc });
    const w = wrappers();
    await mouse(w[0], 'mousedown', { ctrlKey: true });
    await mouse(w[1], 'mouseenter');
    await mouse(w[1], 'mouseup');
    expect(labels(app)).toBe('B A C');
  });
});

describe('right click and positioning mode', () => {
  it('opens the menu at the logical screen point of the click plus 5', async () => {
    const app = await dock({ buttons: [key(7, 'A')] }, 2);
    const open = vi.spyOn(app.store.actions, 'openContextMenu').mockResolvedValue();
    await mouse(mounted.el.querySelector('.dock-btn')!, 'contextmenu', { clientX: 10, clientY: 20 });
    await flush();
    expect(open).toHaveBeenCalledWith(315, 225, 7);
    await mouse(mounted.el.querySelector('.separator-wrapper, .tools-row')!, 'contextmenu');
    expect(open).toHaveBeenCalledTimes(1); // the bar's background opens nothing
  });

  it('positioning shows the overlay and the pin; a move and the pin save the new place', async () => {
    const app = await dock({ buttons: [key(1, 'A')] }, 1.5);
    let moveEnds!: () => void;
    app.fake.reply('plugin:window|start_dragging', () => new Promise<null>((r) => (moveEnds = () => r(null))));
    await act(async () => app.store.actions.setPositioning(true));
    expect(mounted.el.querySelector('.toolbar.positioning .positioning-overlay')).not.toBeNull();
    const pin = mounted.el.querySelector<HTMLButtonElement>('.positioning-fix-btn')!;
    expect(pin.textContent).toBe('📍 Pin');

    await mouse(mounted.el.querySelector('.positioning-overlay')!, 'mousedown');
    app.fake.windows.get('main')!.x = 900; // the shell moves the window while the button is held
    await act(async () => moveEnds());
    await flush();
    expect(app.store.get().position).toEqual({ x: 600, y: 200, scaleFactor: 1.5 });
    expect(app.fake.callsOf('save_config').at(-1)?.config).toMatchObject({ position: { x: 600, y: 200 } });
    expect(app.store.get().isPositioning).toBe(true);

    await act(async () => pin.click());
    await flush();
    expect(app.store.get().isPositioning).toBe(false);
    expect(mounted.el.querySelector('.positioning-fix-btn')).toBeNull();
  });

  it('Escape ends positioning mode; an unreadable position ends it without saving', async () => {
    const app = await dock({ buttons: [key(1, 'A')] });
    await act(async () => app.store.actions.setPositioning(true));
    app.fake.fail('plugin:window|outer_position', 'gone');
    await act(async () => void document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' })));
    await flush();
    expect(app.store.get().isPositioning).toBe(false);
    expect(app.fake.callsOf('save_config')).toEqual([]);
  });
});
