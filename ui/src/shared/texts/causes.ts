// Why a file could not be written or read, in the user's language where the reason is a common
// one: the back end gives the system's own text, in English whatever the language, ending in
// "(os error N)" (src/fsutil). A read-only disk, a full one, a refused permission (to write, or
// for a read to read), a missing file or folder and a folder in the file's place are said in the
// language, with the error's number kept; any other reason is left as the system gave it.

import { textFor, type TextKey } from './lookup';

const BY_ERROR: Record<number, TextKey> = {
  30: 'files.causeReadOnly', // EROFS
  28: 'files.causeNoSpace', // ENOSPC
  122: 'files.causeNoSpace', // EDQUOT: the user's share of the disk is full
  13: 'files.causeNoPermission', // EACCES
  1: 'files.causeNoPermission', // EPERM
  2: 'files.causeNotFound', // ENOENT
  21: 'files.causeIsFolder', // EISDIR
};
const READ_PERMISSION = new Set([13, 1]);

export function causeText(language: string, cause: string, step: 'write' | 'read' = 'write'): string {
  const m = /\(os error (\d+)\)\s*$/.exec(cause);
  const code = m ? Number(m[1]) : NaN;
  const key = step === 'read' && READ_PERMISSION.has(code) ? 'files.causeNoReadPermission' : BY_ERROR[code];
  return key && m ? textFor(language, key).replace('{code}', m[1]) : cause;
}

const FAILURE_TEXTS: Record<'saved' | 'read', Record<string, TextKey>> = {
  saved: {
    'config.json': 'files.settingsNotSaved',
    'palettes.json': 'files.palettesNotSaved',
    'notes.json': 'files.notesNotSaved',
  },
  read: {
    'config.json': 'files.settingsNotRead',
    'palettes.json': 'files.palettesNotRead',
    'notes.json': 'files.notesNotRead',
  },
};

// What the user is told when `file` (config.json, palettes.json or notes.json) could not be saved
// or read at `path`, in `language`, with its cause as causeText says it; undefined for a file the
// program does not keep.
export function failureText(language: string, file: string, path: string, cause: string, not: 'saved' | 'read'): string | undefined {
  const key = FAILURE_TEXTS[not][file];
  if (!key) return undefined;
  return textFor(language, key)
    .replace('{path}', () => path)
    .replace('{cause}', () => causeText(language, cause, not === 'read' ? 'read' : 'write'));
}
