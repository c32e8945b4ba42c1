// @vitest-environment happy-dom
// (The test DOM loads no frames and says so once on the console.)
import { render } from 'preact';
import { act } from 'preact/test-utils';
import { describe, expect, it } from 'vitest';
import { testPage } from '../shared/testing/testPage';
import { AppContext } from '../shared/store/useStore';
import { testApp } from '../shared/testing/testApp';
import { CajonHost } from './cajonHost';
import { CajonChoosers, CajonHostView } from './CajonHostView';
import { mountPoint } from '../shared/testing/testMount';

const mounted = mountPoint();

const settle = () => act(async () => new Promise((r) => setTimeout(r, 0)));

async function mountView(app: ReturnType<typeof testApp>) {
  await act(async () => render(<AppContext.Provider value={app}><CajonHostView log={app.log} /></AppContext.Provider>, mounted.el));
  await settle();
}

// The choosers over a host whose page is the test page, in a window whose language is `lang`.
async function mountChoosers(lang: string) {
  const app = testApp({ label: 'cajon' });
  app.store.actions.hydrate({ version: 1, language: lang });
  app.fake.reply('get_cajon_asset', '/opt/m/resources/cajon/index.html').reply('load_config', {
    version: 1, shortcutFolders: [{ id: 'f1', name: 'Refs', color: '#22c55e' }, { id: 'f2', name: 'WIP', color: '' }, { id: 'f3', name: 'Old' }],
    shortcuts: [{ id: 'a', folderId: 'f1', targetPath: '/a', name: 'a', kind: 'other', subLabel: '' }],
  });
  const page = testPage();
  const host = new CajonHost(app, app.log, 'accesos', page.win);
  await host.start();
  host.page.attach(page.frame);
  await act(async () => render(<AppContext.Provider value={app}><CajonChoosers host={host} /></AppContext.Provider>, mounted.el));
  const ask = async (msg: object) => {
    await act(async () => void page.fromPage(msg));
    await settle();
  };
  return { app, page, host, ask };
}

const key = (target: EventTarget, k: string) =>
  act(async () => void target.dispatchEvent(new KeyboardEvent('keydown', { key: k, bubbles: true })));

describe('CajonHostView', () => {
  it('shows the drawer page in a sandboxed frame, or the teaser page in the teaser mode', async () => {
    for (const [query, file] of [['window=cajon', 'cajon'], ['window=cajon&cajonmode=apagado', 'apagado']]) {
      const app = testApp({ label: 'cajon', query });
      app.fake.reply(`get_${file}_asset`, `/opt/m/resources/${file}/index.html`).reply('load_config', { version: 1 });
      await mountView(app);
      const frame = mounted.el.querySelector('.cajon-container iframe.cajon-frame')!;
      expect(frame.getAttribute('title')).toBe('Cajón de Accesos');
      expect(frame.getAttribute('sandbox')).toBe('allow-scripts allow-same-origin allow-forms allow-modals');
      expect(frame.getAttribute('src')).toMatch(new RegExp(`^asset://localhost/opt/m/resources/${file}/index\\.html\\?mirvane=1&_t=\\d+$`));
      render(null, mounted.el);
    }
  });

  it('without its page: the fallback panel', async () => {
    const app = testApp({ label: 'cajon' });
    app.fake.fail('get_cajon_asset', 'Cajon asset not found');
    await mountView(app);
    expect(mounted.el.querySelector('.cajon-fallback')?.textContent).toBe('🗂️Cajón no disponible');
    expect(mounted.el.querySelector('iframe')).toBeNull();
  });
});

describe('the target chooser', () => {
  it('offers folder, file and link in the window\'s language, the first one focused; a link is sent trimmed', async () => {
    const { page, ask } = await mountChoosers('ja');
    await ask({ type: 'mirvane-pick', mode: 'change', cid: 'a' });
    expect(mounted.el.querySelector('.cajon-pick-backdrop > .cajon-pick > .cajon-pick-title')?.textContent).toBe('リンク先を選択');
    const buttons = [...mounted.el.querySelectorAll<HTMLButtonElement>('.cajon-pick-btn')];
    expect(buttons.map((b) => b.textContent)).toEqual(['📂 フォルダ', '📄 ファイル', '🔗 リンク']);
    expect(document.activeElement).toBe(buttons[0]);
    await act(async () => buttons[2].click());
    const input = mounted.el.querySelector<HTMLInputElement>('.cajon-pick-link > .cajon-pick-input')!;
    expect([input.placeholder, document.activeElement === input]).toEqual(['https://example.com', true]);
    await act(async () => {
      input.value = '  example.org/board ';
      input.dispatchEvent(new Event('input', { bubbles: true }));
    });
    await key(input, 'Enter');
    expect(page.messages('mirvane-picked')).toEqual([
      { type: 'mirvane-picked', mode: 'change', cid: 'a', target: 'example.org/board', name: 'board', subLabel: 'example.org', kind: 'other' },
    ]);
    expect(mounted.el.querySelector('.cajon-pick')).toBeNull();
  });

  it('Escape in the link field leaves quietly; Escape elsewhere and the backdrop cancel and tell the page', async () => {
    const { page, ask } = await mountChoosers('en');
    await ask({ type: 'mirvane-pick' });
    await act(async () => mounted.el.querySelectorAll<HTMLButtonElement>('.cajon-pick-btn')[2].click());
    await key(mounted.el.querySelector('.cajon-pick-input')!, 'Escape');
    expect([mounted.el.querySelector('.cajon-pick'), page.messages('mirvane-pick-cancel')]).toEqual([null, []]);

    await ask({ type: 'mirvane-pick' });
    await key(document, 'Escape');
    expect(mounted.el.querySelector('.cajon-pick')).toBeNull();
    await ask({ type: 'mirvane-pick' });
    await act(async () => mounted.el.querySelector<HTMLElement>('.cajon-pick')!.click()); // inside the card: stays
    expect(mounted.el.querySelector('.cajon-pick')).not.toBeNull();
    await act(async () => mounted.el.querySelector<HTMLElement>('.cajon-pick-backdrop')!.click());
    expect(mounted.el.querySelector('.cajon-pick')).toBeNull();
    expect(page.messages('mirvane-pick-cancel')).toHaveLength(2);
  });
  it('speaks the language the settings take while the drawer is open, as the page does', async () => {
    const { app, page, ask } = await mountChoosers('en');
    await ask({ type: 'mirvane-pick', mode: 'new' });
    const title = () => mounted.el.querySelector('.cajon-pick-title')?.textContent;
    expect(title()).toBe('Choose a target');
    app.fake.reply('load_config', { version: 1, language: 'es' });
    await act(async () => app.fake.deliver('config-updated'));
    await settle();
    expect(page.messages('mirvane-lang')).toEqual([{ type: 'mirvane-lang', lang: 'es' }]);
    expect(title()).toBe('Elige un destino');
  });
});

describe('the folder chooser', () => {
  it('lists the folders with the current one marked and disabled, the next one focused', async () => {
    const { page, ask } = await mountChoosers('es');
    await ask({ type: 'mirvane-pick-group', cid: 'a' });
    expect(mounted.el.querySelector('.cajon-group > .cajon-pick-title')?.textContent).toBe('Mover a carpeta');
    const buttons = [...mounted.el.querySelectorAll<HTMLButtonElement>('.cajon-group-list > .cajon-group-btn')];
    expect(buttons.map((b) => [b.textContent, b.title, b.disabled, b.classList.contains('current')])).toEqual([
      ['RefsActual', 'Actual', true, true], ['WIP', 'WIP', false, false], ['Old', 'Old', false, false],
    ]);
    expect(buttons[0].querySelector<HTMLElement>('.cajon-group-dot')!.style.background).toBe('#22c55e');
    expect(buttons[0].querySelector('.cajon-group-here')?.textContent).toBe('Actual');
    expect(document.activeElement).toBe(buttons[1]);
    await act(async () => buttons[2].click());
    expect(page.messages('mirvane-group-picked')).toEqual([{ type: 'mirvane-group-picked', cid: 'a', folderId: 'f3' }]);
    expect(mounted.el.querySelector('.cajon-group')).toBeNull();
  });
});

describe('both choosers', () => {
  // Seen at the first look at the window after the chooser went in, before any later task: the
  // page's frame holds the keyboard until the chooser takes it, and the page's Escape closes the
  // drawer.
  it('have the keyboard focus the moment they are shown', async () => {
    for (const [msg, shown, focused] of [
      [{ type: 'mirvane-pick-group', cid: 'a' }, '.cajon-group', 'WIP'],
      [{ type: 'mirvane-pick', mode: 'new' }, '.cajon-pick', '📂 Folder'],
    ] as const) {
      const { page } = await mountChoosers('en');
      const atFirstSight = new Promise<string | null | undefined>((resolve) => {
        const watch = new MutationObserver(() => {
          if (!mounted.el.querySelector(shown)) return;
          watch.disconnect();
          resolve(document.activeElement?.textContent);
        });
        watch.observe(mounted.el, { childList: true, subtree: true });
      });
      page.fromPage(msg);
      expect(await atFirstSight, shown).toBe(focused);
      await act(async () => render(null, mounted.el));
    }
  });
});

describe('the drop hint', () => {
  it('shows while files are dragged over the window', async () => {
    const { app } = await mountChoosers('en');
    await act(async () => app.fake.deliver('window-file-hover', {}));
    expect(mounted.el.querySelector('.cajon-drop-hint')?.textContent).toBe('Drop to add');
    await act(async () => app.fake.deliver('window-file-cancel', {}));
    expect(mounted.el.querySelector('.cajon-drop-hint')).toBeNull();
  });
});
