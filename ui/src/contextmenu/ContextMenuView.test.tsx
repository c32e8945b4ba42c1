// @vitest-environment happy-dom
import { render } from 'preact';
import { act } from 'preact/test-utils';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { MenuSnapshot } from '../shared/events';
import { AppContext } from '../shared/store/useStore';
import { testApp } from '../shared/testing/testApp';
import { textFor, type TextKey } from '../shared/texts/lookup';
import { ContextMenuView } from './ContextMenuView';

let host: HTMLElement;
// The engine lays out nothing here: the panel measures 250 x 400, as the stylesheet would make it.
const engine = {
  offsetWidth: Object.getOwnPropertyDescriptor(HTMLElement.prototype, 'offsetWidth'),
  offsetHeight: Object.getOwnPropertyDescriptor(HTMLElement.prototype, 'offsetHeight'),
};
const layout = (name: 'offsetWidth' | 'offsetHeight', v: number) =>
  Object.defineProperty(HTMLElement.prototype, name, {
    configurable: true,
    get(this: HTMLElement) {
      return this.classList.contains('ctx-menu-window') ? v : 0;
    },
  });
beforeEach(() => {
  host = document.createElement('div');
  document.body.appendChild(host);
  layout('offsetWidth', 250);
  layout('offsetHeight', 400);
});
afterEach(() => {
  render(null, host);
  host.remove();
  document.documentElement.classList.remove('light');
  for (const [name, d] of Object.entries(engine)) {
    if (d) Object.defineProperty(HTMLElement.prototype, name, d);
    else delete (HTMLElement.prototype as unknown as Record<string, unknown>)[name];
  }
});

const flush = () => act(async () => void (await new Promise((r) => setTimeout(r, 60))));

const snapshot = (over: Partial<MenuSnapshot> = {}): MenuSnapshot => ({
  theme: 'dark', opacity: 0.85, size: 1, showNames: true, textSize: 'medium', orderMode: 'ctrlDrag',
  buttons: [], selectedButtonId: null, language: 'en', ...over,
});

async function menu(snap: MenuSnapshot, dock = { x: 800, y: 20, width: 400, height: 80 }, at = { x: 1800, y: 50 }) {
  const app = testApp({ label: 'contextmenu', windows: { main: dock, contextmenu: { ...at, visible: false } } });
  await act(async () => render(<AppContext.Provider value={app}><ContextMenuView /></AppContext.Provider>, host));
  await flush();
  await act(async () => app.fake.deliver('open-context-menu', snap));
  await flush();
  return app;
}

const texts = () => [...host.querySelectorAll('.menu-item')].map((e) => e.textContent?.trim());
// Each entry's own text: a row's label (its control's texts left out), else the item's text.
const entries = () => [...host.querySelectorAll('.menu-item')].map((e) => (e.querySelector(':scope > span') ?? e).textContent);
const button = (text: string) => [...host.querySelectorAll('button')].find((b) => b.textContent?.includes(text))!;
const actions = (app: ReturnType<typeof testApp>) => app.fake.emittedOf('menu-action');
const closes = (app: ReturnType<typeof testApp>) => app.fake.emittedOf('close-context-menu').length;

async function type(input: HTMLInputElement, text: string, key?: string) {
  await act(async () => {
    input.value = text;
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
  if (key) await act(async () => void input.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true })));
}

describe('ContextMenuView', () => {
  it('says it listens, then shows the general entries in Spanish when the snapshot names no language', async () => {
    const app = await menu(snapshot({ language: '' }));
    expect(app.fake.emittedOf('context-menu-ready')).toHaveLength(1);
    const es = (key: TextKey) => textFor('es', key);
    expect(entries()).toEqual([
      es('menu.opacity'), es('menu.size'), es('menu.theme'), `📍 ${es('menu.changePosition')}`,
      `📝 ${es('menu.showNames')}`, `🔤 ${es('menu.textSize')}`, `➖ ${es('menu.addSeparator')}`,
      `🗑️ ${es('menu.delete')}`, `📦 ${es('menu.add')} →`,
    ]);
    // Fitted onto the monitor (8 px inside), shown and focused.
    const w = app.fake.windows.get('contextmenu')!;
    expect(w).toMatchObject({ visible: true, x: 1662, y: 50, width: 250, height: 400 });
    expect(app.fake.callsOf('plugin:window|set_focus')).toHaveLength(1);
  });

  it('a page loaded into a window left on screen (its web process ended) hides it', async () => {
    const app = testApp({ label: 'contextmenu', windows: { main: { x: 800, y: 20, width: 400, height: 80 }, contextmenu: { x: 900, y: 100, visible: true } } });
    await act(async () => render(<AppContext.Provider value={app}><ContextMenuView /></AppContext.Provider>, host));
    await flush();
    const w = app.fake.windows.get('contextmenu')!;
    expect(w.visible).toBe(false);
    expect(app.fake.emittedOf('context-menu-ready')).toHaveLength(1);
    // The next right click's snapshot shows it as before.
    await act(async () => app.fake.deliver('open-context-menu', snapshot()));
    await flush();
    expect(w.visible).toBe(true);
  });

  it('renames: Enter sends the trimmed name and closes; blanks only close', async () => {
    const app = await menu(snapshot({ buttons: [{ id: 3, action: 'key:b', label: 'B' }, { id: 4, action: 'x', label: 'X' }], selectedButtonId: 3 }));
    expect(texts().some((t) => t?.startsWith('↔ Change order'))).toBe(true);
    await act(async () => button('Rename').click());
    const input = host.querySelector<HTMLInputElement>('.rename-editor .rename-input')!;
    expect(input.value).toBe('B');
    expect(input.maxLength).toBe(40);
    await type(input, '  Brush ', 'Enter');
    expect(actions(app)).toEqual([{ action: 'renameButton', value: 'Brush' }]);
    expect(closes(app)).toBe(1);
    // The main window hides it; leaving rename mode refits the panel but does not show it again.
    app.fake.windows.get('contextmenu')!.visible = false;
    await flush();
    expect(app.fake.windows.get('contextmenu')!.visible).toBe(false);

    await act(async () => button('Rename').click());
    await type(host.querySelector<HTMLInputElement>('.rename-input')!, '   ', 'Enter');
    expect(actions(app)).toHaveLength(1);
    expect(closes(app)).toBe(2);
  });

  const TYPED: [string, string, string, string | undefined, unknown[]][] = [
    ['a name typed', 'Rename', '  Brush ', undefined, [{ action: 'renameButton', value: 'Brush' }]],
    ['a name confirmed with Enter before', 'Rename', 'Brush', 'Enter', [{ action: 'renameButton', value: 'Brush' }]],
    ['a name left with Escape before', 'Rename', 'Brush', 'Escape', []],
    ['blanks', 'Rename', '   ', undefined, []],
    ['a link typed', 'Link', 'https://a.example', undefined,
      [{ action: 'shortcutTarget', value: { id: 's9', mode: 'link', value: 'https://a.example' } }]],
  ];
  async function typeInto(editor: string, text: string, key?: string) {
    const app = await menu(snapshot({ buttons: [{ id: 1, action: 'shortcut:s9', label: 'Refs' }], selectedButtonId: 1 }));
    if (editor === 'Link') await act(async () => button('Change target').click());
    await act(async () => button(editor).click());
    await type(host.querySelector<HTMLInputElement>('.rename-input')!, text, key);
    return app;
  }

  it.each(TYPED)('the menu losing the focus sends %s as Enter would, once, and closes', async (_name, editor, text, key, sent) => {
    const app = await typeInto(editor, text, key);
    await act(async () => app.fake.deliver('window-focus', { focused: false }));
    await act(async () => app.fake.deliver('window-focus', { focused: false }));
    expect(actions(app)).toEqual(sent);
    expect(closes(app)).toBeGreaterThan(0);
  });

  it.each(TYPED)('the program quitting sends %s as Enter would, handed on before the page answers, once', async (_name, editor, text, key, sent) => {
    const app = await typeInto(editor, text, key);
    // What the dock's page hears, as the shell hands it on.
    const heard: unknown[] = [];
    await app.fake.listen('menu-action', (e) => heard.push(e.payload));
    const before = heard.length;
    await app.fake.closing('quit');
    expect(heard.slice(before)).toEqual(key === 'Enter' ? [] : sent);
    // The window hidden on the way out loses the focus: nothing goes twice.
    await act(async () => app.fake.deliver('window-focus', { focused: false }));
    expect(actions(app)).toEqual(sent);
  });

  it('the link editor sends nothing for blanks and Escape leaves the menu open', async () => {
    const app = await menu(snapshot({ buttons: [{ id: 1, action: 'shortcut:s9', label: 'Refs' }], selectedButtonId: 1 }));
    await act(async () => button('Change target').click());
    await act(async () => button('Link').click());
    const input = host.querySelector<HTMLInputElement>('.rename-input')!;
    await type(input, '   ', 'Enter');
    expect(actions(app)).toEqual([]);
    await type(input, 'x', 'Escape');
    expect(host.querySelector('.rename-input')).toBeNull();
    expect(closes(app)).toBe(0);
    await act(async () => button('Link').click());
    await type(host.querySelector<HTMLInputElement>('.rename-input')!, ' https://a.example/b ', 'Enter');
    expect(actions(app)).toEqual([{ action: 'shortcutTarget', value: { id: 's9', mode: 'link', value: 'https://a.example/b' } }]);
    expect(closes(app)).toBe(1);
  });

  it('a timer off the presets: no chip active, the range at its seconds, and the mute box echoes', async () => {
    const app = await menu(snapshot({ buttons: [{ id: 2, action: 'timer:45', label: 'T' }], selectedButtonId: 2 }));
    expect(host.querySelectorAll('.ct-chip')).toHaveLength(6);
    expect(host.querySelector('.ct-chip.active')).toBeNull();
    expect(host.querySelector<HTMLInputElement>('input[type=range][max="5400"]')!.value).toBe('45');
    const mute = [...host.querySelectorAll('.menu-item')].find((e) => e.textContent?.includes('Mute beep'))!.querySelector('input')!;
    await act(async () => mute.click());
    expect(actions(app)).toEqual([{ action: 'setTimerMute', value: true }]);
    await act(async () => button('5:00').click());
    expect(actions(app)[1]).toEqual({ action: 'setTimerDuration', value: 300 });
    expect(host.querySelector('.ct-chip.active')?.textContent).toBe('5:00');
    expect(host.querySelector<HTMLInputElement>('input[type=checkbox]')!.checked).toBe(true);
  });

  it('an alarm without a readable time shows 09:00, and a pick keeps its mute', async () => {
    const app = await menu(snapshot({ buttons: [{ id: 2, action: 'alarm:x:mute', label: 'A' }], selectedButtonId: 2 }));
    expect(host.querySelector('.alarm-picker.compact .alarm-picker-preview')?.textContent).toBe('⏰ 09:00');
    await act(async () => button('p.m.').click());
    expect(actions(app)).toEqual([{ action: 'setAlarmTime', value: '21:00' }]);
    expect(host.querySelector('.alarm-picker-preview')?.textContent).toBe('⏰ 21:00');
  });

  it('a menu taller than the room on either side of the dock takes the taller side and scrolls', async () => {
    layout('offsetHeight', 741);
    const dock = { x: 800, y: 470, width: 400, height: 80 }; // room below 518, above 458
    const app = await menu(snapshot({ buttons: [{ id: 2, action: 'alarm:07:00', label: 'A' }], selectedButtonId: 2 }), dock, { x: 905, y: 520 });
    const win = () => app.fake.windows.get('contextmenu');
    const panel = host.querySelector<HTMLElement>('.ctx-menu-window')!;
    expect(panel.classList.contains('scrolling')).toBe(true);
    expect(panel.style.maxHeight).toBe('518px');
    expect(win()).toMatchObject({ visible: true, x: 905, y: 554, width: 250, height: 518 });

    // A refit measures the panel whole again: with room for it, it is no longer cut.
    layout('offsetHeight', 400);
    await act(async () => button('Rename').click());
    await flush();
    expect(panel.classList.contains('scrolling')).toBe(false);
    expect(panel.style.maxHeight).toBe('');
    expect(win()).toMatchObject({ y: 554, height: 400 });
  });

  it('recolours at once on the theme box, and closes on a lost focus and on Escape', async () => {
    const app = await menu(snapshot());
    const theme = [...host.querySelectorAll('.menu-item')].find((e) => e.textContent?.includes('Light Mode'))!.querySelector('input')!;
    await act(async () => theme.click());
    expect(document.documentElement.classList.contains('light')).toBe(true);
    expect(actions(app)).toEqual([{ action: 'setTheme', value: 'light' }]);
    await act(async () => app.fake.deliver('window-focus', { focused: false }));
    await act(async () => void document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' })));
    expect(closes(app)).toBe(2);
    // A new snapshot takes its own theme.
    await act(async () => app.fake.deliver('open-context-menu', snapshot({ theme: 'dark' })));
    expect(document.documentElement.classList.contains('light')).toBe(false);
  });
});
