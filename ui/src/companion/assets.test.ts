import { describe, expect, it } from 'vitest';
import { baseAssetFor, nextSwitch, pickBase } from './assets';

const C = '/data/companion/';
const builtIn = [`${C}action_hop.webm`, `${C}idle_b.png`, `${C}idle_breathe.webm`, `${C}idle_z.webm`];
const custom = (name: string) => `${C}custom/${name}`;

describe('the base asset', () => {
  it.each([
    ['the built-in character: the first idle WebM in the reply order', ['__default__'], builtIn, `${C}idle_breathe.webm`],
    ['no character chosen counts as the built-in one', [], builtIn, `${C}idle_breathe.webm`],
    ['an imported first character is its own file', ['cat.gif', 'dog.webm'], [custom('cat.gif'), custom('dog.webm')], custom('cat.gif')],
    ['a first character without its file: the first idle WebM', ['gone.gif'], [custom('a.gif'), ...builtIn], `${C}idle_breathe.webm`],
    ['... else the first PNG', ['gone.gif'], [custom('a.gif'), custom('b.PNG')], custom('b.PNG')],
    ['... else the first of all', ['gone.gif'], [custom('a.gif'), custom('b.webm')], custom('a.gif')],
    ['an upper-case ending counts, an upper-case prefix does not', ['__default__'], [`${C}action_x.png`, `${C}Idle_a.webm`, `${C}idle_b.WEBM`], `${C}idle_b.WEBM`],
    ['no assets, no base', ['__default__'], [], null],
  ])('%s', (_what, characters, assets, expected) => expect(baseAssetFor(characters, assets)).toBe(expected));

  it('picks from Windows paths by their own base names', () => {
    expect(pickBase(['C:\\x\\action_a.webm', 'C:\\x\\idle_a.webm'])).toBe('C:\\x\\idle_a.webm');
  });
});

describe('idle cycling', () => {
  const assets = [custom('cat.gif'), custom('dog.webm'), custom('still.png')];
  const base = custom('cat.gif');

  it('from the base: a random animation that is not a PNG after 15 to 30 s', () => {
    expect(nextSwitch(base, assets, base, () => 0)).toEqual({ to: custom('dog.webm'), afterMs: 15_000 });
    expect(nextSwitch(base, assets, base, () => 0.999)).toMatchObject({ to: custom('dog.webm') });
    expect(nextSwitch(base, assets, base, () => 0.999)!.afterMs).toBeCloseTo(29_985);
  });

  it('back to the base after 8 s; nothing with one asset, no current one or nothing to play', () => {
    expect(nextSwitch(custom('dog.webm'), assets, base)).toEqual({ to: base, afterMs: 8_000 });
    expect(nextSwitch(base, [base], base)).toBeNull();
    expect(nextSwitch(null, assets, base)).toBeNull();
    expect(nextSwitch(base, [base, custom('still.png')], base)).toBeNull();
  });
});
