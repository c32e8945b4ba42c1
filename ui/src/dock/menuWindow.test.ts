import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { monitor, SettingsFile } from '../shared/testing/fake';
import { testApp } from '../shared/testing/testApp';

// The dock at physical (800, 100), 400 x 80, on one 1920 x 1080 monitor at `scale`.
function mainWindow(scale = 1) {
  const app = testApp({
    monitors: [monitor(0, 0, 1920 * scale, 1080 * scale, scale)],
    windows: { main: { x: 800 * scale, y: 100 * scale, width: 400 * scale, height: 80 * scale, scale } },
  });
  new SettingsFile({ version: 1, theme: 'dark', language: 'en' }).join(app.fake);
  return { ...app, a: app.store.actions };
}

const created = (app: ReturnType<typeof testApp>) =>
  app.fake.callsOf('plugin:webview|create_webview_window').map((c) => (c.options as { label: string }).label);

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('the context menu', () => {
  it('is created once, hidden at the click point, and sent its snapshot 200 ms later; later clicks move it', async () => {
    const app = mainWindow(1.5);
    app.store.set({
      buttons: [{ id: 4, type: 'media', action: 'play', label: 'Play', emoji: '▶️', offset: { x: 0, y: 0 } }],
      language: 'ja', opacity: 0.6,
    });
    const first = app.a.openContextMenu(100.4, 50, 4);
    await vi.advanceTimersByTimeAsync(199);
    expect(app.fake.emittedOf('open-context-menu')).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    await first;
    expect(app.fake.callsOf('plugin:webview|create_webview_window')[0].options).toMatchObject({
      label: 'contextmenu', url: 'index.html?window=contextmenu', visible: false, x: 100.4, y: 50, width: 250, height: 420,
    });
    // The creation under the main window's scale: physical 151 x 75, 375 x 630.
    expect(app.fake.windows.get('contextmenu')).toMatchObject({ x: 151, y: 75, width: 375, height: 630 });
    expect(app.fake.emittedOf('open-context-menu')).toEqual([{
      theme: 'dark', opacity: 0.6, size: 1, showNames: true, textSize: 'medium', orderMode: 'ctrlDrag',
      buttons: [{ id: 4, action: 'play', label: 'Play' }], selectedButtonId: 4, language: 'ja',
    }]);

    // The ghost button (no id) keeps the selection; the second click sends at once.
    await app.a.openContextMenu(300, 200);
    expect(app.fake.windows.get('contextmenu')).toMatchObject({ x: 450, y: 300 });
    expect(app.fake.emittedOf('open-context-menu')).toHaveLength(2);
    expect(app.fake.emittedOf('open-context-menu')[1]).toMatchObject({ selectedButtonId: 4 });
    expect(created(app)).toEqual(['contextmenu']);
    expect(['menu-action', 'close-context-menu'].map((e) => app.fake.listenerCount(e))).toEqual([1, 1]);
  });

  it('answers the menu page when it says it is ready, without waiting for the fixed delay', async () => {
    const app = mainWindow();
    const open = app.a.openContextMenu(10, 10);
    await vi.advanceTimersByTimeAsync(20);
    app.fake.deliver('context-menu-ready');
    await vi.advanceTimersByTimeAsync(0);
    expect(app.fake.emittedOf('open-context-menu')).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(200);
    await open;
    expect(app.fake.emittedOf('open-context-menu')).toHaveLength(1);
  });

  it('carries out the menu choices and hides on "close-context-menu"', async () => {
    const app = mainWindow();
    const open = app.a.openContextMenu(10, 10);
    await vi.advanceTimersByTimeAsync(200);
    await open;
    app.fake.deliver('menu-action', { action: 'setOpacity', value: 0.5 });
    expect(app.store.get().opacity).toBe(0.5);
    app.fake.windows.get('contextmenu')!.visible = true;
    app.fake.deliver('close-context-menu');
    await vi.advanceTimersByTimeAsync(0);
    expect(app.fake.windows.get('contextmenu')!.visible).toBe(false);
  });

  it('a menu that could not be made is made again at the next right click', async () => {
    const app = mainWindow();
    let refusals = 1;
    app.fake.reply('plugin:webview|create_webview_window', () => {
      if (refusals-- > 0) throw 'the display went away';
      app.fake.addWindow('contextmenu', { visible: false });
      return null;
    });
    const open = app.a.openContextMenu(10, 10);
    await vi.advanceTimersByTimeAsync(200);
    await open;
    expect(app.log.lines).toEqual([{ level: 'error', text: 'Error creating context menu window:', error: 'the display went away' }]);
    const again = app.a.openContextMenu(10, 10);
    await vi.advanceTimersByTimeAsync(200);
    await again;
    expect(created(app)).toEqual(['contextmenu', 'contextmenu']);
    expect(app.fake.windows.has('contextmenu')).toBe(true);
  });

  it('a menu window that went away is made again at the next right click, and its new page is answered', async () => {
    const app = mainWindow();
    const open = app.a.openContextMenu(10, 10);
    await vi.advanceTimersByTimeAsync(200);
    await open;
    app.fake.windows.delete('contextmenu'); // closed from outside, or lost with its page
    const again = app.a.openContextMenu(40, 30);
    await vi.advanceTimersByTimeAsync(20);
    app.fake.deliver('context-menu-ready');
    await vi.advanceTimersByTimeAsync(200);
    await again;
    expect(created(app)).toEqual(['contextmenu', 'contextmenu']);
    expect(app.fake.windows.get('contextmenu')).toMatchObject({ x: 40, y: 30 });
    // The first page got the fixed-delay snapshot; the second said it was ready first.
    expect(app.fake.emittedOf('open-context-menu')).toHaveLength(2);
    expect(['menu-action', 'close-context-menu', 'context-menu-ready'].map((e) => app.fake.listenerCount(e))).toEqual([1, 1, 1]);
    expect(app.log.lines).toEqual([]);
  });

  it('a menu page that loads again on its own is answered only while a right click wants the menu', async () => {
    const app = mainWindow();
    const open = app.a.openContextMenu(10, 10);
    await vi.advanceTimersByTimeAsync(200);
    await open;
    app.fake.deliver('close-context-menu');
    await vi.advanceTimersByTimeAsync(0);
    app.fake.deliver('context-menu-ready'); // hidden: it stays hidden
    await vi.advanceTimersByTimeAsync(0);
    expect(app.fake.emittedOf('open-context-menu')).toHaveLength(1);

    await app.a.openContextMenu(10, 10); // sent to a page still loading: lost
    app.fake.deliver('context-menu-ready');
    await vi.advanceTimersByTimeAsync(0);
    expect(app.fake.emittedOf('open-context-menu')).toHaveLength(3);
    expect(created(app)).toEqual(['contextmenu']);
  });
});
