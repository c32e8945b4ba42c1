// The notes document as the notes page holds it, for the host that writes it:
//
//   { "version": 1, "notes": [ { "id", "title", "body", "color", "created", "updated",
//                                "stik": { "w", "h" } } ] }
//
// `normalNotes` reads any JSON as the page's own reading does (resources/notepad/index.html,
// `normalise`): notes without an id left out, ids as text, the texts as text, the colour the
// first of the page's when missing, the times as numbers. So the host merges the documents the
// page builds on, not spellings of them.
//
// `mergeNotes` makes both sides' changes on one document, per note and per field: a title edited
// in the notes window and the body in the pinned note stay, as do notes added, and removed ones
// go unless the other side edited them since. Where both changed one field of a note, the side
// whose copy of the note was edited last (`updated`) stands, mine when they tie.
//
// Pure functions.

import { mergeById, mergeMembers } from '../shared/pagehost/merge';

// The page's first colour, which a note without one is shown in.
export const FIRST_NOTE_COLOR = '#f59e0b';

export interface Note {
  id: string;
  title: string;
  body: string;
  color: string;
  created: number;
  updated: number;
  [member: string]: unknown;
}

export interface NotesDocument {
  version: 1;
  notes: Note[];
  [member: string]: unknown;
}

export function normalNotes(doc: unknown): NotesDocument {
  const d = typeof doc === 'object' && doc !== null && !Array.isArray(doc) ? (doc as Record<string, unknown>) : {};
  const notes = (Array.isArray(d.notes) ? d.notes : [])
    .filter((n): n is Record<string, unknown> => typeof n === 'object' && n !== null && n.id !== undefined)
    .map((n) => ({
      ...n,
      id: String(n.id),
      title: typeof n.title === 'string' ? n.title : '',
      body: typeof n.body === 'string' ? n.body : '',
      color: typeof n.color === 'string' ? n.color : FIRST_NOTE_COLOR,
      created: Number(n.created) || 0,
      updated: Number(n.updated) || 0,
    }));
  return { ...d, version: 1, notes };
}

const idOf = (n: unknown) => (n as Note | undefined)?.id;

function mergeNote(base: unknown, mine: unknown, theirs: unknown): unknown {
  const prefer = Number((theirs as Note).updated) > Number((mine as Note).updated) ? 'theirs' : 'mine';
  return mergeMembers(base ?? {}, mine, theirs, {
    updated: (_b, m, t) => Math.max(Number(m) || 0, Number(t) || 0),
  }, prefer);
}

export function mergeNotes(base: NotesDocument | null, mine: NotesDocument, theirs: NotesDocument | null): NotesDocument {
  // No file to build on (none yet, or one set aside): mine whole.
  if (theirs === null) return mine;
  return normalNotes(mergeMembers(base ?? {}, mine, theirs, {
    notes: (b, m, t) => mergeById(b, m, t, idOf, mergeNote),
  }));
}
