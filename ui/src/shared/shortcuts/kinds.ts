// Names, second lines and kinds of drawer targets, and the icon of each kind. Pure.
//
// The drawer host and the store's "new target" menu action classify every target they receive;
// the dock's shortcut buttons show the kind's icon.

import type { ShortcutKind } from '../client/records';

// "kra" is the document of the drawing application artists use on Linux desktops.
export const IMAGE_EXTENSIONS: readonly string[] = [
  'png', 'jpg', 'jpeg', 'gif', 'webp', 'heif', 'bmp', 'tiff', 'psd', 'kra',
];
export const DOC_EXTENSIONS: readonly string[] = ['pdf', 'txt', 'doc', 'docx', 'md'];

export interface Classified {
  name: string;
  subLabel: string;
  kind: ShortcutKind;
}

export function classifyShortcut(target: string, isFolder: boolean): Classified {
  const text = target.trim();
  const web = /^https?:\/\//i.exec(text);
  if (web) {
    const host = text.slice(web[0].length).split('/')[0];
    return { name: host === '' ? text : host, subLabel: 'Link web', kind: 'link' };
  }
  const stripped = text.replace(/[\\/]+$/, '');
  const parts = stripped.split(/[\\/]/).filter((p) => p !== '');
  const name = parts.length > 0 ? parts[parts.length - 1] : stripped;
  const subLabel = parts.length > 1 ? parts[parts.length - 2] : '';
  const dot = name.lastIndexOf('.');
  const ext = dot > 0 ? name.slice(dot + 1).toLowerCase() : undefined;
  let kind: ShortcutKind = 'other';
  if (isFolder) kind = 'folder';
  else if (ext !== undefined && IMAGE_EXTENSIONS.includes(ext)) kind = 'image';
  else if (ext !== undefined && DOC_EXTENSIONS.includes(ext)) kind = 'doc';
  return { name, subLabel, kind };
}

const KIND_EMOJI: Record<string, string> = {
  folder: '📂',
  image: '🖼️',
  doc: '📄',
  link: '🔗',
};

export function shortcutKindEmoji(kind: string | null | undefined): string {
  return (typeof kind === 'string' && Object.hasOwn(KIND_EMOJI, kind) && KIND_EMOJI[kind]) || '📎';
}
