// The drawer document: what the drawer page holds (folders, shortcuts, view, corner of the add
// button, last folder), built from the settings and given back by the page in its saves. Pure.
//
//   drawerDocument      settings -> the document the page is loaded with
//   drawerNormalForm    a document -> its normal form (the JSON text two documents compare by)
//   sameDrawerDocument  whether two documents (either may be missing) have the same form
//   drawerSave          a document from the page -> the records the settings store
//   mergeDrawer         the page's change (made on `base`) made on the file's drawer
//
// The page's documents are outside input: every reader here tolerates any JSON value.

import type { ConfigDocument, Shortcut, ShortcutFolder } from '../shared/client/records';
import { mergeById, mergeMembers, mergeValue } from '../shared/pagehost/merge';

export const GENERAL_FOLDER: ShortcutFolder = { id: 'f-general', name: 'General', color: '' };
export const FAB_CORNERS = ['tr', 'br', 'tl', 'bl'] as const;

export type DrawerView = 'rows' | 'icons';

export interface DrawerDocument {
  folders: ShortcutFolder[];
  shortcuts: Shortcut[];
  view: DrawerView;
  fabCorner: string;
  lastFolder: string;
}

type Loose = Record<string, unknown>;

const isObject = (v: unknown): v is Loose => typeof v === 'object' && v !== null && !Array.isArray(v);
const text = (v: unknown): string => (v === undefined || v === null ? '' : String(v));
const viewOf = (v: unknown): DrawerView => (v === 'icons' ? 'icons' : 'rows');
const cornerOf = (v: unknown): string => (FAB_CORNERS.includes(v as never) ? (v as string) : 'tr');

export function drawerDocument(config: ConfigDocument | null | undefined): DrawerDocument {
  const c = config ?? {};
  const folders = Array.isArray(c.shortcutFolders) && c.shortcutFolders.length > 0
    ? c.shortcutFolders
    : [{ ...GENERAL_FOLDER }];
  return {
    folders,
    shortcuts: Array.isArray(c.shortcuts) ? c.shortcuts : [],
    view: viewOf(c.cajonView),
    fabCorner: cornerOf(c.cajonFabCorner),
    lastFolder: typeof c.cajonLastFolder === 'string' ? c.cajonLastFolder : 'f-general',
  };
}

function folderRecord(f: unknown): ShortcutFolder {
  const o = isObject(f) ? f : {};
  return { id: text(o.id), name: text(o.name), color: text(o.color) };
}

function shortcutRecord(s: unknown): Shortcut {
  const o = isObject(s) ? s : {};
  return {
    id: text(o.id),
    folderId: text(o.folderId),
    targetPath: text(o.targetPath),
    name: text(o.name),
    kind: o.kind === undefined || o.kind === null ? 'other' : String(o.kind),
    subLabel: text(o.subLabel),
    promoted: Boolean(o.promoted),
  };
}

const byId = (a: Shortcut, b: Shortcut) => (a.id < b.id ? -1 : a.id > b.id ? 1 : 0);

export function drawerNormalForm(doc: unknown): string {
  if (!isObject(doc)) return 'null';
  const folders = (Array.isArray(doc.folders) ? doc.folders : []).map(folderRecord);
  const shortcuts = (Array.isArray(doc.shortcuts) ? doc.shortcuts : []).map(shortcutRecord).sort(byId);
  const last = text(doc.lastFolder);
  return JSON.stringify({
    folders: folders.map((f) => [f.id, f.name, f.color]),
    shortcuts: shortcuts.map((s) => [s.id, s.folderId, s.targetPath, s.name, s.kind, s.subLabel, s.promoted]),
    view: viewOf(doc.view),
    fabCorner: doc.fabCorner,
    lastFolder: folders.some((f) => f.id === last) ? last : (folders[0]?.id ?? ''),
  });
}

export function sameDrawerDocument(a: unknown, b: unknown): boolean {
  return drawerNormalForm(a) === drawerNormalForm(b);
}

// The drawer's part of the settings, as the host writes it (`saveCajonConfig`).
export interface CajonSave {
  folders: ShortcutFolder[];
  shortcuts: Shortcut[];
  view: string;
  fabCorner: string;
  lastFolder: string;
}

// The page's document as settings records. The settings reader refuses a whole document for one
// entry with a missing or mistyped field, so every field is written in its record's type: a
// save from the page can then never make the settings unreadable or be refused.
export function drawerSave(doc: unknown): CajonSave {
  const o = isObject(doc) ? doc : {};
  return {
    folders: (Array.isArray(o.folders) ? o.folders : []).map(folderRecord),
    shortcuts: (Array.isArray(o.shortcuts) ? o.shortcuts : []).map(shortcutRecord),
    view: viewOf(o.view),
    fabCorner: cornerOf(o.fabCorner),
    lastFolder: text(o.lastFolder),
  };
}

// The page's change, from `base` (the drawer it was made on; null: not known) to `mine`, made on
// the drawer the file holds now (`theirs`), per folder, per shortcut and per field, as the notes
// and the palettes are merged: a shortcut or a folder added or renamed meanwhile in the file (by
// hand, or by the dock's menu) stays beside the page's own changes, one the page deleted goes
// unless it was changed meanwhile, and where both changed one field the page's change stands.
// The page saves its whole drawer, so written as it came that would take back whatever the page
// had not been shown. Without a base, or where one list holds an id twice (a file edited by
// hand: the merge would keep one of them), mine whole.
export function mergeDrawer(base: CajonSave | null, mine: CajonSave, theirs: CajonSave): CajonSave {
  const idOf = (x: unknown) => text((x as { id?: unknown } | null)?.id);
  const unique = (list: unknown[]) => new Set(list.map(idOf)).size === list.length;
  const lists = [mine, theirs].flatMap((d) => [d.folders, d.shortcuts]);
  if (base === null || !lists.every(unique)) return mine;
  const item = (b: unknown, m: unknown, t: unknown) => mergeMembers(b ?? {}, m, t);
  return drawerSave({
    folders: mergeById(base.folders, mine.folders, theirs.folders, idOf, item),
    shortcuts: mergeById(base.shortcuts, mine.shortcuts, theirs.shortcuts, idOf, item),
    view: mergeValue(base.view, mine.view, theirs.view),
    fabCorner: mergeValue(base.fabCorner, mine.fabCorner, theirs.fabCorner),
    lastFolder: mergeValue(base.lastFolder, mine.lastFolder, theirs.lastFolder),
  });
}
