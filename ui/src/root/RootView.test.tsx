// @vitest-environment happy-dom
import { render } from 'preact';
import { act } from 'preact/test-utils';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { SettingsFile } from '../shared/testing/fake';
import { testApp } from '../shared/testing/testApp';
import { RootView } from './RootView';
import { mountPoint } from '../shared/testing/testMount';

const mounted = mountPoint();
beforeEach(() => {
  performance.clearMarks();
});

async function mount(app: ReturnType<typeof testApp>) {
  await act(async () => render(<RootView app={app} log={app.log} />, mounted.el));
  // The dock draws once its saved position is applied: a few more turns of the loop.
  for (let i = 0; i < 3; i++) {
    await act(async () => {
      await new Promise((r) => setTimeout(r, 0));
    });
  }
}

const text = () => mounted.el.textContent ?? '';

describe('RootView', () => {
  it('main on a first run: the ghost button with its hint, in the store language', async () => {
    const app = testApp({ label: 'main' });
    app.fake.reply('load_config', { version: 0 }).reply('check_for_update', { version: '1.3.0', downloadUrl: '', releaseNotes: '' });
    await mount(app);
    expect(mounted.el.querySelector('main .toolbar-container .ghost-btn')).not.toBeNull();
    expect(text()).toContain('Right click to configure');
    expect(performance.getEntriesByName('mv-rendered')).toHaveLength(1);

    await act(async () => app.store.set({ language: 'es' }));
    expect(text()).toContain('Clic derecho para configurar');
    await act(async () => app.store.set({ showNames: false }));
    expect(mounted.el.querySelector('.hint')).toBeNull();
  });

  it('main keeps an empty box until the restore ends, then listens for the other windows', async () => {
    const app = testApp({ label: 'main' });
    let answer!: (v: unknown) => void;
    // The start-up read may set a damaged file aside, or fail: the dock hears of it from the
    // first read.
    // (The shell registers a listener when it answers the page's listen, a turn later.)
    const listen = app.fake.listen.bind(app.fake);
    app.fake.listen = (event, cb) => new Promise((r) => setTimeout(() => r(listen(event, cb)), 0));
    let hearing: number[] = [];
    app.fake.reply('load_config', () => {
      hearing = ['document-set-aside', 'document-not-read'].map((e) => app.fake.listenerCount(e));
      return new Promise((r) => (answer = r));
    });
    app.fake.reply('check_for_update', { version: '9.0.0', downloadUrl: 'u', releaseNotes: '' });
    await mount(app);
    expect(mounted.el.querySelector('.toolbar-container')).toBeNull();
    expect(performance.getEntriesByName('mv-rendered')).toHaveLength(0);
    await act(async () => answer({ version: 1, configured: true, buttons: [] }));
    await act(async () => new Promise((r) => setTimeout(r, 0)));
    expect(mounted.el.querySelector('.toolbar.update-available')).not.toBeNull();

    await act(async () => app.fake.deliver('update-seen'));
    expect(mounted.el.querySelector('.toolbar.update-available')).toBeNull();
    expect(['config-updated', 'update-seen', 'mirvane-edit-note', 'document-set-aside', 'document-not-saved', 'document-not-read']
      .map((e) => app.fake.listenerCount(e))).toEqual([1, 1, 1, 1, 1, 1]);
    expect(hearing).toEqual([1, 1]);
    await act(async () => app.fake.deliver('document-set-aside', { file: 'config.json', path: '/d/config.corrupt-1.json' }));
    await act(async () => app.fake.deliver('document-not-saved', { file: 'notes.json', path: '/d/notes.json', cause: 'No space left on device (os error 28)' }));
    await act(async () => app.fake.deliver('document-not-read', { file: 'config.json', path: '/d/config.json', cause: 'Is a directory (os error 21)' }));
    expect(app.fake.callsOf('plugin:dialog|message')).toHaveLength(3);
  });

  it('a side window shows its frame at once and hydrates in the background', async () => {
    const app = testApp({ label: undefined, query: '?window=configurator&cat=extras', windows: { configurator: {} } });
    app.fake.reply('load_config', { version: 1, language: 'ja', theme: 'light' });
    await mount(app);
    expect(mounted.el.querySelector('.configurator.light .config-title')?.textContent).toBe('⚙️ Mirvane 設定');
    expect(app.fake.callsOf('plugin:window|show')).toHaveLength(1);
    expect(app.fake.callsOf('plugin:window|set_focus')).toHaveLength(1);
    expect(app.rootClasses.has('light')).toBe(true);
    // The settings window's own theme sync; the reconciliation is the main window's alone.
    expect(app.fake.listenerCount('config-updated')).toBe(1);
  });

  it('the page going away writes a save still waiting', async () => {
    const app = testApp({ label: 'palette', windows: { palette: {} } });
    app.fake.reply('load_config', { version: 1 }).reply('save_config', null);
    await mount(app);
    app.store.set({ opacity: 0.6 }); // a change waiting for the debounced save
    app.store.actions.saveConfig();
    await act(async () => {
      window.dispatchEvent(new Event('pagehide'));
      await new Promise((r) => setTimeout(r, 0));
    });
    expect(app.fake.callsOf('save_config')[0]?.config).toMatchObject({ opacity: 0.6 });
  });

  it('a window the window manager closes does its own close; the dock clears a flag left behind', async () => {
    const palette = testApp({ label: 'palette', windows: { palette: { x: 70, y: 80 } } });
    const file = new SettingsFile({ version: 1, paletteVisible: true });
    file.join(palette.fake);
    palette.fake.reply('get_palette_asset', '/opt/m/resources/palette/index.html');
    await mount(palette);
    await act(() => palette.fake.closing('outside'));
    expect(file.doc).toMatchObject({ paletteVisible: false, palettePosition: { x: 70, y: 80 } });
    render(null, mounted.el);

    const main = testApp({ label: 'main' });
    file.join(main.fake);
    main.fake.reply('check_for_update', { version: '1.3.0', downloadUrl: '', releaseNotes: '' });
    await mount(main);
    file.doc!.notepadVisible = true; // the notes window went before its page could say so
    await act(async () => {
      main.fake.deliver('window-close-unanswered', { label: 'notepad' });
      await new Promise((r) => setTimeout(r, 0));
    });
    expect(file.doc).toMatchObject({ notepadVisible: false });
  });

  // The shell makes the dock's window at the manifest's 400 x 200, centred; the dock then fits it
  // to its bar (here 145 x 85) at its saved place, low on the screen. A side window restored
  // where the bar will be goes beside the dock as it is then, 4 px above it, not beside the
  // window as it was before its fit, which sat 30 px higher (clamped 10 px above the bottom).
  it.each<[string, Record<string, unknown>, string, [number, number]]>([
    ['the palette saved over the dock, moved by the check 800 ms after it came', { paletteVisible: true, palettePosition: { x: 150, y: 850 } },
      'palette', [100, 900 - 504 - 4]],
    ['the notes window without a saved place, opened beside the dock', { notepadVisible: true }, 'notepad', [100, 900 - 576 - 4]],
  ])('a side window restored at the start lies beside the dock as fitted to its bar: %s', async (_n, saved, label, place) => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'requestAnimationFrame', 'cancelAnimationFrame'] });
    const bar = { scrollWidth: 133, scrollHeight: 73 };
    const measured = Object.keys(bar).map((k) => vi.spyOn(HTMLElement.prototype, k as keyof typeof bar, 'get')
      .mockImplementation(function (this: HTMLElement) {
        return this.classList.contains('toolbar') ? bar[k as keyof typeof bar] : 0;
      }));
    try {
      const app = testApp({ label: 'main', windows: { main: { x: 760, y: 440, width: 400, height: 200 } } });
      app.fake.reply('load_config', { version: 1, configured: false, position: { x: 100, y: 900 }, ...saved })
        .reply('save_config', null).reply('check_for_update', { version: '1.3.0', downloadUrl: '', releaseNotes: '' });
      await act(async () => render(<RootView app={app} log={app.log} />, mounted.el));
      for (let t = 0; t < 2000; t += 20) await act(async () => void (await vi.advanceTimersByTimeAsync(20)));
      const dock = app.fake.windows.get('main')!;
      expect([dock.x, dock.y, dock.width, dock.height]).toEqual([100, 900, 145, 85]);
      const side = app.fake.windows.get(label)!;
      expect([side.x, side.y]).toEqual(place);
    } finally {
      measured.forEach((m) => m.mockRestore());
      vi.useRealTimers();
    }
  });

  it('hidden host windows show themselves after the fallback delay', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'requestAnimationFrame', 'cancelAnimationFrame'] });
    try {
      const app = testApp({ label: 'notepad', windows: { notepad: { visible: false } } });
      app.fake.reply('load_config', { version: 1 });
      await act(async () => render(<RootView app={app} log={app.log} />, mounted.el));
      await act(async () => void (await vi.advanceTimersByTimeAsync(0))); // loaded, view mounted
      await act(async () => void (await vi.advanceTimersByTimeAsync(2499)));
      expect(app.fake.windows.get('notepad')!.visible).toBe(false);
      await act(async () => void (await vi.advanceTimersByTimeAsync(1)));
      expect(app.fake.windows.get('notepad')!.visible).toBe(true);
      expect(mounted.el.querySelector('.notepad-container .notepad-fallback')).not.toBeNull();
    } finally {
      vi.useRealTimers();
    }
  });
});
