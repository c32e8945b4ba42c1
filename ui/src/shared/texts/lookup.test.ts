import { describe, expect, expectTypeOf, it } from 'vitest';
import { emphasisParts, lookupIn, textFor, type TextKey } from './lookup';
import { LANGUAGES, TEXTS } from './table';
import type { useTexts } from './useTexts';

describe('textFor', () => {
  it.each<[string, TextKey, string]>([
    ['en', 'toolbar.hint', 'Right click to configure'],
    ['es', 'toolbar.hint', 'Clic derecho para configurar'],
    ['ja', 'toolbar.hint', '右クリックで設定'],
    ['en', 'menu.cascade.keyboard', 'Keyboard'],
    ['ja', 'menu.cascade.media', 'メディア'],
    ['en', 'sistema.huntKeyInvalid', 'The shortcut "{key}" is not a valid key'],
  ])('%s %s is the text', (language, key, expected) => {
    expect(textFor(language, key)).toBe(expected);
  });

  it('takes only the keys of the table, in views as everywhere', () => {
    expectTypeOf<Parameters<ReturnType<typeof useTexts>['t']>[0]>().toEqualTypeOf<TextKey>();
    // @ts-expect-error a misspelt key does not compile
    expect(textFor('en', 'toolbar.hnit')).toBe('toolbar.hnit');
    // @ts-expect-error a group is not a key
    expect(textFor('en', 'menu.cascade')).toBe('menu.cascade');
  });

  // Paths the key type refuses, walked as plain text: whatever does not end on a text answers
  // the key itself.
  it.each([
    ['a group', 'en', 'menu.cascade'],
    ['a namespace', 'ja', 'menu'],
    ['a missing namespace', 'en', 'nope.hint'],
    ['a missing name', 'es', 'toolbar.nope'],
    ['a walk past a text', 'en', 'toolbar.hint.more'],
    ['a property of a text', 'en', 'toolbar.hint.length'],
    ['an empty part', 'en', 'toolbar..hint'],
    ['the empty key', 'en', ''],
    ['the language alone', 'en', 'en'],
    ['a prototype name', 'en', 'app.constructor'],
    ['a prototype name as namespace', 'en', '__proto__.name'],
    ['the empty language', '', 'toolbar.hint'],
    ['an unknown language', 'fr', 'toolbar.hint'],
    ['a language in capitals', 'EN', 'toolbar.hint'],
    ['a prototype name as language', 'toString', 'app.name'],
  ])('%s answers the key itself (%s, %s)', (_case, language, key) => {
    expect(lookupIn(TEXTS, language, key)).toBe(key);
  });

  it('answers every key of every language from that language', () => {
    for (const language of LANGUAGES) {
      const walk = (node: object, prefix: string): void => {
        for (const [name, child] of Object.entries(node)) {
          const key = prefix + name;
          if (typeof child === 'string') {
            expect(lookupIn(TEXTS, language, key)).toBe(child);
            expect(textFor(language, key as TextKey)).toBe(child); // a leaf of the table itself
          } else {
            expect(lookupIn(TEXTS, language, key)).toBe(key);
            walk(child, `${key}.`);
          }
        }
      };
      walk(TEXTS[language], '');
    }
    expect(textFor('fr', 'toolbar.hint')).toBe('toolbar.hint');
  });
});

describe('lookupIn', () => {
  // A Japanese tree that lacks a key the others have: the gap must show as the key.
  const table = {
    es: { dock: { song: 'Canción', artist: 'Artista' } },
    en: { dock: { song: 'Song', artist: 'Artist' } },
    ja: { dock: { song: '曲名' } },
  };

  it('never falls back to another language', () => {
    expect(lookupIn(table, 'ja', 'dock.song')).toBe('曲名');
    expect(lookupIn(table, 'ja', 'dock.artist')).toBe('dock.artist');
    expect(lookupIn(table, 'en', 'dock.artist')).toBe('Artist');
  });
});

describe('emphasisParts', () => {
  const strong = (text: string) => ({ text, strong: true });
  const plain = (text: string) => ({ text, strong: false });
  it.each([
    ['Click **Add** to put it on the dock', [plain('Click '), strong('Add'), plain(' to put it on the dock')]],
    ['**追加**をクリック', [strong('追加'), plain('をクリック')]],
    ['no marks', [plain('no marks')]],
    ['**a** and **b**', [strong('a'), plain(' and '), strong('b')]],
    ['a lone ** stays', [plain('a lone ** stays')]],
    ['**a** then ** alone', [strong('a'), plain(' then ** alone')]],
    ['', []],
  ])('%j', (text, parts) => expect(emphasisParts(text)).toEqual(parts));
});
