import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join, relative, resolve } from 'node:path';
import { describe, expect, it } from 'vitest';
import { COMMAND_ARGS, createCommands } from './commands';
import { FakeBridge } from '../testing/fake';

const uiSrc = resolve(__dirname, '../..');
const commandTable = resolve(uiSrc, '../../src/app/command_table.cpp');

// name -> JSON argument keys, read from the back end's rows. Kinds the shell supplies
// (the application handle, the calling window) are not sent by the page.
function backEndCommands(source: string): Map<string, string[]> {
  const code = source.replace(/\/\/[^\n]*/g, '');
  const out = new Map<string, string[]>();
  const rowStart = /row<&[^>]+>\(/g;
  for (let m = rowStart.exec(code); m; m = rowStart.exec(code)) {
    let depth = 1;
    let i = rowStart.lastIndex;
    for (; i < code.length && depth > 0; i++) {
      if (code[i] === '(') depth++;
      else if (code[i] === ')') depth--;
    }
    const row = code.slice(rowStart.lastIndex, i - 1);
    const name = /^\s*"([a-z_]+)"/.exec(row)?.[1];
    if (!name) throw new Error(`unreadable row: ${row}`);
    const keys = [...row.matchAll(/(\w+)\{"(\w+)"\}/g)]
      .filter(([, kind]) => kind !== 'App' && kind !== 'Window')
      .map(([, , key]) => key);
    out.set(name, keys);
  }
  return out;
}

function sources(dir: string): string[] {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) return sources(path);
    return /\.tsx?$/.test(name) && !/\.test\.tsx?$/.test(name) ? [path] : [];
  });
}

describe('the command table', () => {
  it('names the same 45 commands with the same argument keys as the back end', () => {
    const back = backEndCommands(readFileSync(commandTable, 'utf8'));
    expect(back.size).toBe(45);
    const front = new Map(Object.entries(COMMAND_ARGS).map(([k, v]) => [k, [...v] as string[]]));
    expect([...front.keys()].sort()).toEqual([...back.keys()].sort());
    for (const [name, keys] of back) expect({ name, keys: front.get(name) }).toEqual({ name, keys });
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
