// Why a file could not be written, in the user's language where the reason is a common one: the
// back end gives the system's own text, in English whatever the language, ending in
// "(os error N)" (src/fsutil). A read-only disk, a full one, a refused permission and a missing
// file or folder are said in the language, with the error's number kept; any other reason is
// left as the system gave it.

import { textFor, type TextKey } from './lookup';

const BY_ERROR: Record<number, TextKey> = {
  30: 'files.causeReadOnly', // EROFS
  28: 'files.causeNoSpace', // ENOSPC
  122: 'files.causeNoSpace', // EDQUOT: the user's share of the disk is full
  13: 'files.causeNoPermission', // EACCES
  1: 'files.causeNoPermission', // EPERM
  2: 'files.causeNotFound', // ENOENT
};

export function causeText(language: string, cause: string): string {
  const m = /\(os error (\d+)\)\s*$/.exec(cause);
  const key = m ? BY_ERROR[Number(m[1])] : undefined;
  return key && m ? textFor(language, key).replace('{code}', m[1]) : cause;
}
