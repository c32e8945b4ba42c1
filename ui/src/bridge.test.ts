import { afterEach, describe, expect, it, vi } from 'vitest';
import { currentWindowLabel, invoke, listen } from './bridge';

type FakeWindow = { __MIRVANE__?: unknown; location: { search: string } };

function install(win: FakeWindow) {
  (globalThis as unknown as { window: FakeWindow }).window = win;
}

afterEach(() => {
  delete (globalThis as { window?: unknown }).window;
});

describe('invoke', () => {
  it('passes the command and arguments through and settles with the shell reply', async () => {
    const shellInvoke = vi.fn(async (cmd: string) => {
      if (cmd === 'load_config') return { version: 1 };
      throw 'Command nope not found';
    });
    install({ __MIRVANE__: { invoke: shellInvoke, listen: vi.fn() }, location: { search: '' } });

    await expect(invoke('load_config', { a: 1 })).resolves.toEqual({ version: 1 });
    expect(shellInvoke).toHaveBeenCalledWith('load_config', { a: 1 });
    await expect(invoke('nope')).rejects.toBe('Command nope not found');
    expect(shellInvoke).toHaveBeenLastCalledWith('nope', {});
  });

  it('rejects instead of throwing when the bridge is missing or throws', async () => {
    install({ location: { search: '' } });
    await expect(invoke('load_config')).rejects.toBe('shell bridge not available');
    await expect(listen('x', () => {})).rejects.toBe('shell bridge not available');

    install({
      __MIRVANE__: {
        invoke: () => {
          throw new Error('boom');
        },
        listen: vi.fn(),
      },
      location: { search: '' },
    });
    await expect(invoke('load_config')).rejects.toThrow('boom');
  });
});

describe('listen', () => {
  it('registers the callback and hands back a function that unlistens its id', async () => {
    const unlisten = vi.fn(async (_id: number) => {});
    let registered: ((e: { event: string; payload: unknown }) => void) | undefined;
    install({
      __MIRVANE__: {
        invoke: vi.fn(),
        listen: async (_event: string, cb: typeof registered) => {
          registered = cb;
          return 7;
        },
        unlisten,
      },
      location: { search: '' },
    });

    const seen: unknown[] = [];
    const stop = await listen<{ on: boolean }>('lupa-state', (e) => seen.push(e.payload));
    registered!({ event: 'lupa-state', payload: { on: true } });
    expect(seen).toEqual([{ on: true }]);
    stop();
    expect(unlisten).toHaveBeenCalledExactlyOnceWith(7);
  });
});

describe('currentWindowLabel', () => {
  it.each([
    ['the shell label wins over the query', { label: 'stikka-1' }, '?window=palette', 'stikka-1'],
    ['query when the shell gives none', {}, '?window=configurator&cat=extras', 'configurator'],
    ['query when the label is empty', { label: '' }, '?window=cajon', 'cajon'],
    ['main when neither is there', undefined, '', 'main'],
  ])('%s', (_name, shell, search, expected) => {
    install({
      __MIRVANE__: shell && { ...shell, invoke: vi.fn(), listen: vi.fn(), unlisten: vi.fn() },
      location: { search },
    });
    expect(currentWindowLabel()).toBe(expected);
  });
});
