// @vitest-environment happy-dom
// (The test DOM loads no frames and says so once on the console.)
import { render } from 'preact';
import { act } from 'preact/test-utils';
import { describe, expect, it } from 'vitest';
import { AppContext } from '../shared/store/useStore';
import { testApp } from '../shared/testing/testApp';
import { NotepadHostView } from './NotepadHostView';
import { mountPoint } from '../shared/testing/testMount';

const mounted = mountPoint();

async function mount(app: ReturnType<typeof testApp>, mode: 'notes' | 'stikka') {
  await act(async () =>
    render(<AppContext.Provider value={app}><NotepadHostView mode={mode} log={app.log} /></AppContext.Provider>, mounted.el));
  await act(async () => new Promise((r) => setTimeout(r, 0)));
}

describe('NotepadHostView', () => {
  it('notes window: the sandboxed page frame and the move handle, which drags and saves the position', async () => {
    const app = testApp({ label: 'notepad', windows: { notepad: { x: 50, y: 60 } } });
    app.fake.reply('get_notepad_asset', '/opt/m/resources/notepad/index.html').reply('load_config', { version: 1, language: 'en' })
      .reply('plugin:window|start_dragging', null).reply('save_config', null);
    await mount(app, 'notes');
    const frame = mounted.el.querySelector('iframe.notepad-frame')!;
    expect(frame.getAttribute('title')).toBe('Bloc de Notas');
    expect(frame.getAttribute('sandbox')).toBe('allow-scripts allow-same-origin allow-forms allow-modals');
    expect(frame.getAttribute('src')).toMatch(/^asset:\/\/localhost\/opt\/m\/resources\/notepad\/index\.html\?mirvane=1&lang=en&_t=\d+$/);
    const handle = mounted.el.querySelector<HTMLElement>('.notepad-drag-handle')!;
    expect([handle.title, handle.textContent]).toEqual(['Arrastrar', '⋮⋮']);
    await act(async () => {
      handle.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, button: 0 }));
      await new Promise((r) => setTimeout(r, 0));
    });
    const saved = app.fake.callsOf('save_config').at(-1)?.config as Record<string, unknown>;
    expect(saved).toMatchObject({ notepadPosition: { x: 50, y: 60 } });
    expect(app.fake.emittedOf('config-updated')).toHaveLength(1);
  });

  it('a pinned note without its page: the fallback panel and no handle', async () => {
    const app = testApp({ label: 'stikka-x-1', query: 'window=stikka&note=3' });
    app.fake.fail('get_notepad_asset', 'Notepad asset not found').reply('load_config', { version: 1 });
    await mount(app, 'stikka');
    expect(mounted.el.querySelector('.notepad-fallback')?.textContent).toBe('📝Bloc no disponible');
    expect(mounted.el.querySelector('iframe')).toBeNull();
    expect(mounted.el.querySelector('.notepad-drag-handle')).toBeNull();
  });
});
