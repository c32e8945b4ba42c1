// @vitest-environment happy-dom
import { render } from 'preact';
import { act } from 'preact/test-utils';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { SupportState } from '../shared/client/records';
import { AppContext } from '../shared/store/useStore';
import { testApp } from '../shared/testing/testApp';
import { ConfiguratorView } from './ConfiguratorView';
import { mountPoint } from '../shared/testing/testMount';

const mounted = mountPoint();
afterEach(() => {
  vi.useRealTimers();
});

// Lets the replies of the fake and the views' effects run (a few turns: a reply may start another call).
const flush = () =>
  act(async () => {
    for (let i = 0; i < 5; i++) {
      if (vi.isFakeTimers()) await vi.advanceTimersByTimeAsync(0);
      else await new Promise((r) => setTimeout(r, 0));
    }
  });

async function mount(query = '', setup: (app: ReturnType<typeof testApp>) => void = () => {}) {
  const app = testApp({ label: 'configurator', query, windows: { configurator: { visible: false } } });
  let disk: Record<string, unknown> = { version: 1, theme: 'dark', language: 'en' };
  app.fake.reply('load_config', () => structuredClone(disk));
  app.fake.reply('save_config', (a: { config: Record<string, unknown> }) => ((disk = a.config), null));
  app.fake.reply('close_configurator', null);
  app.fake.reply('check_for_update', { version: '1.3.0', downloadUrl: '', releaseNotes: '' });
  app.fake.reply('list_companion_characters', []);
  app.fake.reply('fetch_support_state', () => Promise.reject('network'));
  setup(app);
  await act(async () =>
    render(
      <AppContext.Provider value={app}>
        <ConfiguratorView />
      </AppContext.Provider>,
      mounted.el,
    ),
  );
  await flush();
  return { ...app, disk: () => disk };
}

const q = <T extends Element = HTMLElement>(sel: string) => mounted.el.querySelector<T>(sel);
const byText = (sel: string, text: string) =>
  [...mounted.el.querySelectorAll<HTMLElement>(sel)].find((el) => el.textContent?.includes(text));
const click = (el: Element | null | undefined) => act(async () => void (el as HTMLElement).click());
const activeTab = () => q('.sidebar .active')?.firstChild?.textContent;
const key = (k: string, target: EventTarget = window, repeat = false) => {
  const e = new KeyboardEvent('keydown', { key: k, repeat, bubbles: true, cancelable: true });
  act(() => void target.dispatchEvent(e));
  return e;
};

describe('the frame', () => {
  it.each([
    ['?cat=apoyar', '❤️ Support', '.apoyar-view'],
    ['?cat=sistema', '🧰 Utilities', '.sistema-view'],
    ['?cat=nothing', '🎵 Media', '.multimedia-view'],
    ['', '🎵 Media', '.multimedia-view'],
  ])('%j opens on %s', async (query, tab, view) => {
    const app = await mount(query);
    expect(activeTab()).toBe(tab);
    expect(q(view)).not.toBeNull();
    expect(app.fake.windows.get('configurator')!.visible).toBe(true);
  });

  it('a tab choice empties the selection and, with an update known, tells the dock it was seen', async () => {
    const app = await mount('', (a) => a.store.set({ updateAvailable: true }));
    await click(byText('.media-btn', 'Next'));
    expect(app.store.get().selectedButtons).toHaveLength(1);
    expect(q('.sidebar .update-badge')?.textContent).toBe('🔴');
    await click(byText('.sidebar button', 'Keyboard'));
    expect(app.store.get()).toMatchObject({ selectedButtons: [], updateSeen: true });
    expect(app.fake.emittedOf('update-seen')).toHaveLength(1);

    await act(async () => app.fake.deliver('configurator-goto', { cat: 'extras' }));
    expect(activeTab()).toBe('📦 Extras');
    await act(async () => app.fake.deliver('configurator-goto', { cat: 'elsewhere' }));
    expect(activeTab()).toBe('📦 Extras');
    expect(app.fake.emittedOf('update-seen')).toHaveLength(1);
  });

  it('choosing the shown tab again keeps its state, and still empties the selection and dismisses the update', async () => {
    const app = await mount('?cat=feedback', (a) => a.store.set({ updateAvailable: true }));
    const message = () => q<HTMLTextAreaElement>('#fb-message')!;
    message().value = 'Half a message';
    await act(async () => void message().dispatchEvent(new Event('input', { bubbles: true })));
    app.store.actions.setSelectedButtons([{ type: 'media', action: 'play', label: 'Play', emoji: '▶️' }]);
    await click(byText('.sidebar button', 'Feedback'));
    expect(message().value).toBe('Half a message');
    expect(app.store.get()).toMatchObject({ selectedButtons: [], updateSeen: true });
    expect(app.fake.emittedOf('update-seen')).toHaveLength(1);

    await click(byText('.sidebar button', 'Utilities'));
    const mute = () => q<HTMLInputElement>('.timer-mute-option input')!;
    await click(mute());
    await click(q('.alarm-hero-time'));
    await click(byText('.alarm-picker-cell', '45'));
    const alarm = q('.alarm-hero-time')!.textContent;
    await click(byText('.sidebar button', 'Utilities'));
    expect([mute().checked, q('.alarm-hero-time')!.textContent]).toEqual([true, alarm]);
    await click(byText('.sidebar button', 'Feedback'));
    expect(message().value).toBe('');
  });

  it('media presets take their label in the language of the click; Play stays "Play"', async () => {
    const app = await mount('', (a) => a.store.set({ language: 'es' }));
    await click(q('.media-btn:nth-child(2)'));
    await click(q('.media-btn:nth-child(1)'));
    await click(q('.player-card .player-controls button'));
    expect(app.store.get().selectedButtons.map((b) => b.label)).toEqual(['Play', 'Anterior', 'Reproductor']);
    expect(q('.player-card')!.classList.contains('selected')).toBe(true);
    await click(q('.media-btn:nth-child(2)'));
    expect(q('.media-btn:nth-child(2)')!.classList.contains('selected')).toBe(false);
  });
});

describe('the key recorder', () => {
  it.each([
    ['en', 'Click <strong>Add</strong> to put it on the dock'],
    ['es', 'Clic en <strong>Añadir</strong> para agregar al dock'],
    ['ja', '<strong>追加</strong>をクリックしてドックに登録'],
  ])('the hint (%s) shows the Add button\'s word in bold, without its marks', async (language, html) => {
    await mount('?cat=teclado', (a) => a.store.set({ language }));
    expect(q('.recorder-hint span')!.innerHTML).toBe(html);
  });

  it('records ctrl + shift + z once each, leaves text fields alone, survives a tab switch and adds a Mix', async () => {
    const app = await mount('?cat=teclado', (a) => a.store.set({ configured: true, buttons: [] }));
    await click(q('.recorder-box'));
    expect(q('.recorder-box')!.classList.contains('listening')).toBe(true);
    expect(key('Control').defaultPrevented).toBe(true);
    key('Shift');
    key('Z');
    key('Z', window, true);
    await flush();
    expect(q('.recorder-keys')!.textContent).toBe('ctrl + shift + z');

    const field = document.createElement('input');
    document.body.appendChild(field);
    expect(key('q', field).defaultPrevented).toBe(false);
    field.remove();
    // A press that names no key is left to the page: the shell waits for such a marker to come
    // back before it asks a closing window's page.
    expect(key('Unidentified').defaultPrevented).toBe(false);

    await click(byText('.sidebar button', 'Media'));
    key('x');
    await click(byText('.sidebar button', 'Keyboard'));
    expect(q('.recorder-keys')!.textContent).toBe('ctrl + shift + z');
    expect(q('.recorder-box')!.classList.contains('listening')).toBe(true);

    await click(byText('.action-btn', 'Add'));
    await flush();
    expect(app.disk().buttons).toEqual([
      { emoji: '⌨️', type: 'keyboard', action: 'mix:ctrl + shift + z', label: 'Mix 1', color: '#3b82f6', id: 1, offset: { x: 55, y: 0 } },
    ]);
    expect(app.fake.callsOf('close_configurator')).toHaveLength(1);
  });

  it('Clear stops the recording and empties the selection', async () => {
    const app = await mount('?cat=teclado');
    await click(q('.recorder-box'));
    key('a');
    await click(q('.recorder-clear-btn'));
    expect(app.store.get()).toMatchObject({ isRecording: false, recordedKeys: '---', selectedButtons: [] });
    expect(key('b').defaultPrevented).toBe(false);
  });
});

describe('the Utilities tab', () => {
  it('stores the hunt key as typed, blanks included, with the debounced save, and announces it', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const app = await mount('?cat=sistema');
    const input = q<HTMLInputElement>('.hunt-key-input')!;
    input.value = ' ctrl+x ';
    await act(async () => void input.dispatchEvent(new Event('input', { bubbles: true })));
    await act(async () => void (await vi.advanceTimersByTimeAsync(300)));
    expect(app.disk().paletteHuntKey).toBe(' ctrl+x ');
    expect(app.fake.emittedOf('config-updated')).toEqual([null]);
  });

  it('a pick in the alarm picker selects the alarm at that time', async () => {
    const app = await mount('?cat=sistema');
    await click(q('.alarm-hero-time'));
    await click(byText('.alarm-picker-chip', 'p.m.'));
    await click(byText('.alarm-picker-cell', '45'));
    expect(app.store.get().selectedButtons.map((b) => b.action)).toEqual(['alarm:21:45']);
    expect(q('.alarm-hero-time')?.textContent).toContain('21:45');
  });
});

describe('the Companion tab', () => {
  it('the built-in character replaces the custom ones; custom rows are ordered and moved', async () => {
    const app = await mount('?cat=companero', (a) => {
      a.store.set({ companionCharacters: ['b.gif', 'a.webm'] });
      a.fake.reply('list_companion_characters', ['a.webm', 'b.gif', 'c.png']);
    });
    const names = () => [...mounted.el.querySelectorAll('.character-row .character-name')].map((n) => n.textContent);
    expect(names()).toEqual(['🐱 Pebbo (default)', 'b.gif', 'a.webm', 'c.png']);
    expect(q('.character-base-badge')!.parentElement!.title).toBe('b.gif');

    await click(q('.character-row[title="a.webm"] .character-move-btn'));
    await flush();
    expect(app.disk().companionCharacters).toEqual(['a.webm', 'b.gif']);

    await click(q('.character-row:first-child input'));
    await flush();
    expect(app.disk().companionCharacters).toEqual(['__default__']);
    expect(mounted.el.querySelectorAll('.character-row.blocked')).toHaveLength(3);
    await click(q('.character-row:first-child input'));
    await flush();
    expect(app.disk().companionCharacters).toEqual([]);
  });
  it('an imported character is listed before the success box shows', async () => {
    let files = ['a.webm'];
    const listedAtBox: string[][] = [];
    const app = await mount('?cat=companero', (a) => {
      a.fake.reply('list_companion_characters', () => files);
      a.fake.reply('import_companion_character', () => {
        files = ['a.webm', 'fox.png'];
        return { names: ['fox.png'], skipped: 0 };
      });
      // The box stays up for a moment, as a real one does; what the tab lists meanwhile counts.
      a.fake.reply('plugin:dialog|message', () => new Promise((done) => setTimeout(() => {
        listedAtBox.push([...mounted.el.querySelectorAll('.character-row[title]')].map((r) => r.getAttribute('title')!));
        done(null);
      }, 0)));
    });
    // Clicked and waited for outside `act`, which would hold every render back until it ends:
    // the tab draws as the page does.
    q('.character-import-btn')!.click();
    await new Promise((r) => setTimeout(r, 20));
    await flush();
    expect(listedAtBox).toEqual([['a.webm', 'fox.png']]);
    expect(app.fake.callsOf('list_companion_characters')).toHaveLength(2);
  });
});

describe('the Feedback and Support tabs', () => {
  const loaded = (over: Partial<SupportState> = {}): SupportState => ({
    raised: 7.5, goal: 0, donors: [], note: '', updatedAt: '', texts: {}, ...over,
  });

  it('sends only a complete form and shows the service answer', async () => {
    const app = await mount('?cat=feedback', (a) => a.fake.reply('fetch_support_state', loaded()));
    const fill = async (sel: string, value: string) => {
      const el = q<HTMLInputElement>(sel)!;
      el.value = value;
      await act(async () => void el.dispatchEvent(new Event('input', { bubbles: true })));
    };
    await fill('#fb-name', 'A');
    await fill('#fb-email', 'a@b');
    expect(q<HTMLButtonElement>('.fb-send')!.disabled).toBe(true);
    await fill('#fb-email', ' A@B.co ');
    expect(q<HTMLButtonElement>('.fb-send')!.disabled).toBe(false);

    app.fake.fail('submit_feedback', 'rate');
    await click(q('.fb-send'));
    await flush();
    expect(q('.fb-error')!.textContent).toBe('Too many submissions today. Please try again tomorrow.');
    expect(app.fake.callsOf('submit_feedback')[0]).toMatchObject({ payload: { name: 'A', email: 'a@b.co', lastname: '', message: '' } });

    app.fake.reply('submit_feedback', 'ok');
    await click(q('.fb-send'));
    await flush();
    expect(q('.fb-success h3')!.textContent).toBe('Thank you!');
    expect(q('.fb-goal .goal-nums')!.textContent).toBe('Current goal · 7.50 / 20 USD · 38%');
    await click(q('.fb-again'));
    expect(q<HTMLInputElement>('#fb-name')!.value).toBe('');
  });

  it('shows the support document as text, one fetch for both tabs', async () => {
    const app = await mount('?cat=apoyar', (a) =>
      a.fake.reply('fetch_support_state', loaded({
        raised: 25, goal: 20, donors: ['<b>Ana</b>', 'Bo'], updatedAt: '2025-01-02',
        texts: { en: { title: 'Shutdown button', note: '<i>soon</i>' } },
      })),
    );
    expect(q('.goal-head')!.textContent).toBe('Shutdown button25.00 / 20 USD · 100%');
    expect([...mounted.el.querySelectorAll('.donor-chip')].map((c) => c.innerHTML)).toEqual(['&lt;b&gt;Ana&lt;/b&gt;', 'Bo']);
    expect(q('.goal-note')!.textContent).toBe('<i>soon</i>');
    expect(q('.goal-card.reached .goal-reached-msg')).not.toBeNull();
    expect(q('.donate-icon')!.textContent).toBe('🍕');
    expect(q('.goal-updated')!.textContent).toBe('↻ 2025-01-02');
    await click(byText('.sidebar button', 'Feedback'));
    await click(byText('.sidebar button', 'Support'));
    expect(app.fake.callsOf('fetch_support_state')).toHaveLength(1);
  });

  it('offline: the fallback title, the offline line and an empty bar', async () => {
    await mount('?cat=apoyar');
    expect(q('.goal-head')!.textContent).toBe('Current goal');
    expect(q('.goal-offline')).not.toBeNull();
    expect(q<HTMLElement>('.goal-fill')!.style.width).toBe('0%');
    expect(q('.goal-fill.pulse')).toBeNull();
  });

  it('the copied look lasts 1600 ms after the last click; a refused copy shows none', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const app = await mount('?cat=apoyar', (a) => a.fake.reply('copy_text_to_clipboard', null));
    const advance = (ms: number) => act(async () => void (await vi.advanceTimersByTimeAsync(ms)));
    await click(q('.copy-mail-btn'));
    await advance(0);
    await advance(1000);
    await click(q('.copy-mail-btn'));
    await advance(1000);
    expect(q('.copy-mail-btn.copied')!.textContent).toBe('✓ Copied!');
    await advance(600);
    expect(q('.copy-mail-btn.copied')).toBeNull();
    expect(app.fake.callsOf('copy_text_to_clipboard')).toHaveLength(2);

    app.fake.fail('copy_text_to_clipboard', 'clipboard open failed');
    await click(q('.copy-mail-btn'));
    await advance(0);
    expect(q('.copy-mail-btn.copied')).toBeNull();
    expect(app.log.lines).toContainEqual({ level: 'error', text: 'Error copying email:', error: 'clipboard open failed' });
  });
});
