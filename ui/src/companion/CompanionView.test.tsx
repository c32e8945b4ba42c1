// @vitest-environment happy-dom
import { render } from 'preact';
import { act } from 'preact/test-utils';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { AppContext } from '../shared/store/useStore';
import { testApp } from '../shared/testing/testApp';
import { CompanionView } from './CompanionView';

const CAT = '/home/u/.local/share/com.mirvane.app/companion/custom/cat.gif';
const DOG = '/home/u/.local/share/com.mirvane.app/companion/custom/dog.webm';
const BUILT_IN = ['idle_breathe.webm', 'action_hop.webm', 'action_look.webm'].map(
  (f) => `/home/u/.local/share/com.mirvane.app/companion/${f}`,
);

let host: HTMLElement;
let fetched: string[];
let revoked: string[];
beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
  host = document.createElement('div');
  document.body.appendChild(host);
  fetched = [];
  revoked = [];
  let n = 0;
  vi.stubGlobal('fetch', async (url: string) => {
    fetched.push(url);
    return new Response(new Blob(['webm']));
  });
  vi.spyOn(URL, 'createObjectURL').mockImplementation(() => `blob:app://localhost/${++n}`);
  vi.spyOn(URL, 'revokeObjectURL').mockImplementation((u) => void revoked.push(u));
});
afterEach(() => {
  render(null, host);
  host.remove();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

const settle = () => act(async () => void (await vi.advanceTimersByTimeAsync(0)));
const advance = (ms: number) => act(async () => void (await vi.advanceTimersByTimeAsync(ms)));
// The element the user sees (pictures shown before stay on the page, hidden).
const visible = () =>
  [...host.querySelectorAll<HTMLImageElement | HTMLVideoElement>('.companion-media')].find((el) => el.style.display !== 'none');
const shown = () => {
  const el = visible();
  return el ? { tag: el.tagName.toLowerCase(), src: el.getAttribute('src') } : null;
};
// Whether the video shown starts again from its beginning when it ends, in the same element: the
// base animation's loop.
const playsAgain = async () => {
  const v = host.querySelector('video')!;
  v.currentTime = 1.5;
  const play = vi.spyOn(v, 'play');
  v.dispatchEvent(new Event('ended'));
  await settle();
  return host.querySelector('video') === v && v.currentTime === 0 && play.mock.calls.length === 1;
};

async function show(app: ReturnType<typeof testApp>, random?: () => number) {
  await act(async () =>
    render(
      <AppContext.Provider value={app}>
        <CompanionView random={random} />
      </AppContext.Provider>,
      host,
    ),
  );
  await settle();
}

async function mount(characters: string[], assets: string[], random = () => 0) {
  const app = testApp({ label: 'companion', windows: { companion: { x: 10, y: 20, width: 300, height: 300 } } });
  app.store.take({ companionCharacters: characters }); // as the window reads them from the file
  app.fake.reply('get_companion_assets', () => assets);
  await show(app, random);
  return app;
}

describe('CompanionView', () => {
  it('rests on the first character, plays another now and then, and comes back at its end or after 8 s', async () => {
    await mount(['cat.gif', 'dog.webm'], [CAT, DOG]);
    expect(shown()).toEqual({ tag: 'img', src: `asset://localhost${CAT}` });

    await advance(14_999);
    expect(shown()?.tag).toBe('img');
    await advance(1);
    await settle();
    expect(shown()).toEqual({ tag: 'video', src: 'blob:app://localhost/1' });
    expect(fetched).toEqual([`asset://localhost${DOG}`]);

    host.querySelector('video')!.dispatchEvent(new Event('ended'));
    await settle();
    expect(shown()?.src).toBe(`asset://localhost${CAT}`);
    expect(revoked).toEqual(['blob:app://localhost/1']);

    await advance(15_000); // the dog again, and this time it does not end by itself
    await settle();
    expect(shown()?.tag).toBe('video');
    await advance(8_000);
    await settle();
    expect(shown()?.tag).toBe('img');
  });

  it('keeps showing the picture while the next video is fetched', async () => {
    let arrive!: () => void;
    vi.stubGlobal('fetch', (url: string) => {
      fetched.push(url);
      return new Promise<Response>((r) => (arrive = () => r(new Response(new Blob(['webm'])))));
    });
    await mount(['cat.gif', 'dog.webm'], [CAT, DOG]);
    await advance(15_000);
    await settle();
    expect(fetched).toEqual([`asset://localhost${DOG}`]);
    expect(shown()).toEqual({ tag: 'img', src: `asset://localhost${CAT}` });
    await act(async () => arrive());
    await settle();
    expect(shown()).toEqual({ tag: 'video', src: 'blob:app://localhost/1' });
  });

  it('loops a single video and never switches', async () => {
    await mount(['dog.webm'], [DOG]);
    expect(shown()?.tag).toBe('video');
    expect(await playsAgain()).toBe(true);
    await advance(60_000);
    expect(fetched).toHaveLength(1);
  });

  it('mirrors on "config-updated" without reloading; a new character list reloads and keeps the current asset', async () => {
    const app = await mount(['cat.gif', 'dog.webm'], [CAT, DOG]);
    app.fake.reply('load_config', { version: 1, companionFlipped: true, companionCharacters: ['cat.gif', 'dog.webm'] });
    await act(async () => app.fake.deliver('config-updated'));
    await settle();
    expect(visible()!.style.transform).toBe('scaleX(-1)');
    expect(app.fake.callsOf('get_companion_assets')).toHaveLength(1);

    app.fake.reply('load_config', { version: 1, companionCharacters: ['dog.webm', 'cat.gif'] });
    await act(async () => app.fake.deliver('config-updated'));
    await settle();
    expect(app.fake.callsOf('get_companion_assets')).toHaveLength(2);
    expect(shown()?.tag).toBe('img'); // still the cat, now not the base
    await advance(8_000);
    await settle();
    expect(shown()?.tag).toBe('video');
    expect(await playsAgain()).toBe(true);
  });

  it('shows the error mark when the assets cannot be listed, and nothing without assets', async () => {
    const app = testApp({ label: 'companion', windows: { companion: {} } });
    app.fake.fail('get_companion_assets', 'unknown path');
    await show(app);
    expect(host.querySelector('.companion-debug')?.textContent).toBe('🐱error');
    expect(app.log.lines).toContainEqual({ level: 'error', text: '[Pebbo] invoke error:', error: 'unknown path' });

    render(null, host);
    await mount(['__default__'], []);
    expect(host.querySelector('.companion-container')!.children).toHaveLength(1); // the drag strip
    expect(vi.getTimerCount()).toBe(0);
  });

  it('ends the player of every video that leaves the page, and shows each picture in one element of its own', async () => {
    // A player ends when its video is asked to load again with no source, paused.
    const ended = new Map<HTMLMediaElement, boolean>();
    vi.spyOn(HTMLMediaElement.prototype, 'load').mockImplementation(function (this: HTMLMediaElement) {
      ended.set(this, this.paused && !this.hasAttribute('src'));
    });
    const videos = new Set<HTMLVideoElement>();
    const look = () => host.querySelectorAll('video').forEach((v) => videos.add(v));
    const gone = () => [...videos].filter((v) => !v.isConnected);

    const app = await mount(['__default__'], BUILT_IN);
    look();
    await advance(15_000); // the base clip gives way to another clip, which gives way back
    await settle();
    look();
    await advance(8_000);
    await settle();
    look();
    expect(gone()).toHaveLength(2);

    // Another character: the clip gives way to a picture, the picture to a video and back.
    app.fake.reply('load_config', { version: 1, companionCharacters: ['cat.gif', 'dog.webm'] });
    app.fake.reply('get_companion_assets', () => [CAT, DOG]);
    await act(async () => app.fake.deliver('config-updated'));
    await settle();
    const cat = visible()!;
    expect(shown()).toEqual({ tag: 'img', src: `asset://localhost${CAT}` });
    await advance(15_000);
    await settle();
    look();
    expect(shown()?.tag).toBe('video');
    expect(cat.isConnected && cat.style.display).toBe('none');
    await advance(8_000);
    await settle();
    expect(visible()).toBe(cat); // the same element, its source never changed
    expect(cat.getAttribute('src')).toBe(`asset://localhost${CAT}`);
    expect(host.querySelectorAll('img')).toHaveLength(1);
    expect(gone()).toHaveLength(4);
    render(null, host);

    expect(videos.size).toBe(4);
    expect(gone().map((v) => ended.get(v))).toEqual([true, true, true, true]);
  });

  it('moves to its saved place at start and saves where a drag by the strip or the character left it', async () => {
    const app = testApp({ label: 'companion', windows: { companion: { scale: 2 } } });
    app.store.set({ companionPosition: { x: 120, y: 80 }, companionVisible: true });
    app.fake.reply('get_companion_assets', [CAT]).reply('load_config', { version: 1 }).reply('save_config', null);
    const drops = [{ x: 1000, y: 500 }, { x: 600, y: 300 }];
    app.fake.reply('plugin:window|start_dragging', () => {
      Object.assign(app.fake.windows.get('companion')!, drops[app.fake.callsOf('plugin:window|start_dragging').length - 1]);
      return null;
    });
    await show(app);
    expect(app.fake.windows.get('companion')).toMatchObject({ x: 240, y: 160 });
    const pressed = [['.companion-drag', { x: 500, y: 250 }], ['.companion-media', { x: 300, y: 150 }]] as const;
    for (const [i, [where, saved]] of pressed.entries()) {
      host.querySelector(where)!.dispatchEvent(new MouseEvent('mousedown', { button: 0, bubbles: true }));
      await settle();
      expect(app.fake.callsOf('plugin:window|start_dragging'), where).toHaveLength(i + 1);
      expect(app.fake.callsOf('save_config')[i].config, where).toMatchObject({ companionPosition: saved });
    }
    expect(app.fake.callsOf('save_config')[0].config).toMatchObject({ companionVisible: true });
    expect(app.fake.emittedOf('config-updated')).toHaveLength(2);
  });
});
