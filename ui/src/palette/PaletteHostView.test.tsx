// @vitest-environment happy-dom
// (The test DOM loads no frames and says so once on the console.)
import { render } from 'preact';
import { act } from 'preact/test-utils';
import { describe, expect, it } from 'vitest';
import { AppContext } from '../shared/store/useStore';
import { testApp } from '../shared/testing/testApp';
import { PaletteHostView } from './PaletteHostView';
import { mountPoint } from '../shared/testing/testMount';

const mounted = mountPoint();

async function mount(app: ReturnType<typeof testApp>, mode: 'main' | 'pod' | 'pin') {
  await act(async () =>
    render(<AppContext.Provider value={app}><PaletteHostView mode={mode} log={app.log} /></AppContext.Provider>, mounted.el));
  await act(async () => new Promise((r) => setTimeout(r, 0)));
}

describe('PaletteHostView', () => {
  it.each([
    ['main', 'palette', '🎨🎨 Paleta no disponible'],
    ['pod', 'recolector', '🎯🎯 Recolector no disponible'],
    ['pin', 'orlet', '📌📌 Orlet no disponible'],
  ] as const)('%s without its page: the fallback with the mode title, and the move handle', async (mode, label, text) => {
    const app = testApp({ label });
    app.fake.fail('get_palette_asset', 'Palette asset not found').reply('load_config', { version: 1 });
    await mount(app, mode);
    expect(mounted.el.querySelector('.palette-fallback')?.textContent).toBe(text);
    const handle = mounted.el.querySelector<HTMLElement>('.palette-drag-handle')!;
    expect([handle.title, handle.textContent]).toEqual(['Arrastrar', '⋮⋮']);
  });

  it('the frame carries the mode title; no notice until the host sets one', async () => {
    const app = testApp({ label: 'recolector' });
    app.fake.reply('get_palette_asset', '/p/index.html').reply('load_config', { version: 1, language: 'es' });
    await mount(app, 'pod');
    expect(mounted.el.querySelector('iframe.palette-frame')?.getAttribute('title')).toBe('🎯 Recolector');
    expect(mounted.el.querySelector('.palette-toast')).toBeNull();
  });
});
