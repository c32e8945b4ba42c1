import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join, relative, resolve } from 'node:path';
import { describe, expect, it } from 'vitest';
import { COMMAND_ARGS, NOTES_CHANGED, PALETTES_CHANGED, SETTINGS_CHANGED, createCommands } from './commands';
import { FakeBridge } from '../testing/fake';
import { contract } from '../testing/contract';

const uiSrc = resolve(__dirname, '../..');

function sources(dir: string): string[] {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) return sources(path);
    return /\.tsx?$/.test(name) && !/\.test\.tsx?$/.test(name) ? [path] : [];
  });
}

describe('the command table', () => {
  it('names the same 45 commands with the same argument keys as the back end', () => {
    // name -> the keys the page sends, in reading order (the shell adds the application handle
    // and the calling window itself).
    const back = new Map(
      contract().commands.map((c) => [c.name, c.args.filter((a) => a.from === 'page').map((a) => a.key)]),
    );
    expect(back.size).toBe(45);
    const front = new Map(Object.entries(COMMAND_ARGS).map(([k, v]) => [k, [...v] as string[]]));
    expect([...front.keys()].sort()).toEqual([...back.keys()].sort());
    for (const [name, keys] of back) expect({ name, keys: front.get(name) }).toEqual({ name, keys });
  });

  it('knows the back end\'s refusal of a save built on an older read', () => {
    expect(SETTINGS_CHANGED).toBe(contract().settingsChanged);
    expect([PALETTES_CHANGED, NOTES_CHANGED]).toEqual([contract().palettesChanged, contract().notesChanged]);
  });

  it('sends each command under its own name with the arguments given', async () => {
    const fake = new FakeBridge().reply('get_preview', (a: unknown) => a);
    const commands = createCommands(fake);
    await expect(commands.get_preview({ path: '/a', px: 64 })).resolves.toEqual({ path: '/a', px: 64 });
    await expect(commands.load_config()).rejects.toBe('Command load_config not found');
    expect(fake.calls.map((c) => [c.cmd, c.args])).toEqual([
      ['get_preview', { path: '/a', px: 64 }],
      ['load_config', {}],
    ]);
  });
});

describe('the bridge stays behind the client', () => {
  const files = sources(uiSrc).map((path) => ({ path: relative(uiSrc, path), text: readFileSync(path, 'utf8') }));

  it('no module calls invoke with a literal name outside the client', () => {
    const allowed = ['shared/client/shell.ts', 'shared/client/bridge.ts'];
    const offenders = files
      .filter((f) => !allowed.includes(f.path))
      .filter((f) => /\binvoke\s*(<[^>]*>)?\s*\(\s*['"`]/.test(f.text))
      .map((f) => f.path);
    expect(offenders).toEqual([]);
  });

  it('only bridge.ts touches the shell object', () => {
    expect(files.filter((f) => f.text.includes('__MIRVANE__')).map((f) => f.path)).toEqual([
      'shared/client/bridge.ts',
    ]);
  });
});
