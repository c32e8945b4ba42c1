import { describe, expect, it, vi } from 'vitest';
import { BRIDGE_MISSING, shellBridge } from './bridge';
import { assetUrl } from './assetUrl';

function page(shell: unknown, search = '') {
  return { __MIRVANE__: shell, location: { search } } as unknown as Window;
}

describe('shellBridge', () => {
  it('passes calls through and settles with the shell reply or its error text', async () => {
    const invoke = vi.fn(async (cmd: string) => {
      if (cmd === 'load_config') return { version: 1 };
      throw 'Command nope not found';
    });
    const b = shellBridge(page({ label: 'palette', invoke, listen: vi.fn(), unlisten: vi.fn(), emit: vi.fn() }, '?window=x'));
    expect(b.label()).toBe('palette');
    expect(b.query().get('window')).toBe('x');
    await expect(b.invoke('load_config', { a: 1 })).resolves.toEqual({ version: 1 });
    expect(invoke).toHaveBeenCalledWith('load_config', { a: 1 });
    await expect(b.invoke('nope')).rejects.toBe('Command nope not found');
  });

  it('rejects instead of throwing when the bridge is missing or throws', async () => {
    const none = shellBridge(page(undefined));
    expect(none.label()).toBeUndefined();
    await expect(none.invoke('load_config')).rejects.toBe(BRIDGE_MISSING);
    await expect(none.listen('x', () => {})).rejects.toBe(BRIDGE_MISSING);
    await expect(none.emit('x')).rejects.toBe(BRIDGE_MISSING);
    const throwing = shellBridge(page({ label: '', invoke: () => { throw new Error('boom'); } }));
    expect(throwing.label()).toBeUndefined();
    await expect(throwing.invoke('load_config')).rejects.toThrow('boom');
  });

  it('listen hands back a function that unlistens its id; emit sends null for no payload', async () => {
    const unlisten = vi.fn(async () => {});
    const emit = vi.fn(async () => null);
    let registered: ((e: { event: string; payload: unknown }) => void) | undefined;
    const b = shellBridge(page({
      label: 'main', invoke: vi.fn(), unlisten, emit,
      listen: async (_e: string, cb: typeof registered) => { registered = cb; return 7; },
    }));
    const seen: unknown[] = [];
    const stop = await b.listen<{ on: boolean }>('lupa-state', (e) => seen.push(e.payload));
    registered!({ event: 'lupa-state', payload: { on: true } });
    expect(seen).toEqual([{ on: true }]);
    stop();
    expect(unlisten).toHaveBeenCalledExactlyOnceWith(7);
    await b.emit('config-updated');
    expect(emit).toHaveBeenCalledWith('config-updated', null);
  });
});

describe('assetUrl', () => {
  it.each([
    ['/home/ana/companion/idle_1.webm', 'asset://localhost/home/ana/companion/idle_1.webm'],
    ['/home/ana/my pics/café #1.png', 'asset://localhost/home/ana/my%20pics/caf%C3%A9%20%231.png'],
    ['/tmp/a?b/100%.gif', 'asset://localhost/tmp/a%3Fb/100%25.gif'],
    ['relative/x.png', 'asset://localhost/relative/x.png'],
  ])('%s', (path, url) => expect(assetUrl(path)).toBe(url));
});
