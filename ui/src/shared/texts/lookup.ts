// Looking a text up in TEXTS (stand-in until the texts branch lands). A key is namespace.name
// (menu.cascade.name has three parts); a key that does not end on a text, or a language the
// table lacks, gives the key itself. No fallback to another language.
import { TEXTS, type TextTree } from './table';

export function lookupText(language: string, key: string): string {
  let node: string | TextTree | undefined = (TEXTS as Record<string, TextTree>)[language];
  for (const part of key.split('.')) {
    if (node === undefined || typeof node === 'string') return key;
    node = node[part];
  }
  return typeof node === 'string' ? node : key;
}

export function textFor(language: string, key: string): string {
  return lookupText(language, key);
}
