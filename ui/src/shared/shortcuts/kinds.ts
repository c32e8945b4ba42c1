// What a drawer target is: its display name, its second line and its kind, derived from the
// target text alone (no file system), and the icon each kind shows on the dock and in the
// drawer. Pure; never fails.
//
// Used by the drawer host for every target it hands its page, by the dock's menu action that
// gives a promoted shortcut a new target, and by the dock's shortcut buttons.

import type { ShortcutKind } from '../client/records';

export type { ShortcutKind } from '../client/records';

export interface ClassifiedTarget {
  name: string;
  subLabel: string;
  kind: ShortcutKind;
}

// "kra" is the document of Krita, the drawing application artists use on Linux desktops.
export const IMAGE_EXTENSIONS: readonly string[] = [
  'png', 'jpg', 'jpeg', 'gif', 'webp', 'heif', 'bmp', 'tiff', 'psd', 'kra',
];
export const DOC_EXTENSIONS: readonly string[] = ['pdf', 'txt', 'doc', 'docx', 'md'];

export const LINK_SUBLABEL = 'Link web';

const WEB_SCHEME = /^https?:\/\//i;

export function classifyShortcut(target: string, isFolder: boolean): ClassifiedTarget {
  const text = String(target ?? '').trim();
  const scheme = WEB_SCHEME.exec(text);
  if (scheme) {
    const host = text.slice(scheme[0].length).split('/')[0];
    return { name: host === '' ? text : host, subLabel: LINK_SUBLABEL, kind: 'link' };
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
