// Looking a dotted key up in the text table, and the one markup a text may carry.
//
// A key is a namespace and a name joined by "." (three parts inside `menu.cascade`). `TextKey` is
// every such path that ends on a text, taken from the table's own shape, so a misspelt key does
// not compile. Whatever does not end on a text at run time (an unknown language, a gap in a
// tree) answers the key itself, so a gap shows on screen as its key and is never filled from
// another language. Pure functions over the frozen table; safe from any window's script.

import { TEXTS, type TextTree } from './table';

/** The dotted paths of a tree that end on a text (groups are not keys). */
type KeyPaths<T> = {
  [K in keyof T & string]: T[K] extends string ? K : `${K}.${KeyPaths<T[K]>}`;
}[keyof T & string];

/** Every key of the text table. */
export type TextKey = KeyPaths<TextTree>;

/**
 * Walks `table[language]` along the parts of `key`, for paths that are only known as text (the
 * table's own tests). Only own properties count, so names such as "constructor" or "__proto__"
 * never reach the objects' prototypes. Returns the text found, or `key` unchanged.
 */
export function lookupIn(table: object, language: string, key: string): string {
  let node: unknown = table;
  for (const part of [language, ...key.split('.')]) {
    if (typeof node !== 'object' || node === null || !Object.hasOwn(node, part)) return key;
    node = (node as Record<string, unknown>)[part];
  }
  return typeof node === 'string' ? node : key;
}

/**
 * The text of `key` in `language` ("es", "en" or "ja"), or `key` itself when that language has
 * none. Views take it through `useTexts`; code that draws no view (window titles, key labels,
 * dialog titles, the palette's notices) names the language itself.
 */
export function textFor(language: string, key: TextKey): string {
  return lookupIn(TEXTS, language, key);
}

export interface TextPart {
  text: string;
  strong: boolean;
}

/**
 * A text cut at its "**" marks: what lies between a pair is `strong`, the marks themselves are
 * dropped; a mark without its pair stays as text. Empty parts are left out.
 */
export function emphasisParts(text: string): TextPart[] {
  const pieces = text.split('**');
  if (pieces.length % 2 === 0) pieces.splice(-2, 2, pieces.slice(-2).join('**'));
  return pieces.map((p, i) => ({ text: p, strong: i % 2 === 1 })).filter((p) => p.text !== '');
}
