// The notes document as the notes page holds it, for the host that writes it:
//
//   { "version": 1, "notes": [ { "id", "title", "body", "color", "created", "updated",
//                                "stik": { "w", "h" } } ] }
//
// `normalNotes` reads any JSON as the page's own reading does (resources/notepad/index.html,
// `normalise`): ids as text, the texts as text, the colour the first of the page's when missing,
// the times as numbers. A note without an id (one added by hand), or with an id an earlier note
// has (one copied by hand), gets one made from its place and times, so every window that reads
// the file names it alike and the next write keeps it under that id. So the host merges the
// documents the page builds on, not spellings of them.
//
// `mergeNotes` makes both sides' changes on one document, per note and per field: a title edited
// in the notes window and the body in the pinned note stay, as do notes added, and removed ones
// go unless the other side edited them since. Where both changed one field of a note, the side
// whose copy of the note was edited last (`updated`) stands, mine when they tie. A note's copy
// older than the one a change was made on is one the change has seen already: a page hears
// another window's typing before its host does, so a delete or an edit made on the newer copy
// is not undone by the host's older one. A copy changed without a new time (by hand) counts as
// changed.
//
// Pure functions.

import { mergeById, mergeMembers, sameJson, type KeepRemoved } from '../shared/pagehost/merge';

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

// Notes deleted in a window: id -> `updated` of the copy that was deleted. A copy of one that is
// no newer is the one deleted (or older), and goes in every merge.
export type DeletedNotes = ReadonlyMap<string, number>;

const missingId = (id: unknown) => id === undefined || id === null || id === '';

export function normalNotes(doc: unknown): NotesDocument {
  const d = typeof doc === 'object' && doc !== null && !Array.isArray(doc) ? (doc as Record<string, unknown>) : {};
  const list = (Array.isArray(d.notes) ? d.notes : []) as unknown[];
  const isNote = (n: unknown): n is Record<string, unknown> => typeof n === 'object' && n !== null && !Array.isArray(n);
  const taken = new Set(list.filter(isNote).filter((n) => !missingId(n.id)).map((n) => String(n.id)));
  const seen = new Set<string>();
  const notes: Note[] = [];
  list.forEach((n, i) => {
    if (!isNote(n)) return;
    const created = Number(n.created) || 0;
    const updated = Number(n.updated) || 0;
    let id = missingId(n.id) ? '' : String(n.id);
    if (id === '' || seen.has(id)) {
      const made = `n-${i + 1}-${created}-${updated}`;
      id = made;
      for (let k = 2; taken.has(id) || seen.has(id); k++) id = `${made}-${k}`;
    }
    seen.add(id);
    notes.push({
      ...n,
      id,
      title: typeof n.title === 'string' ? n.title : '',
      body: typeof n.body === 'string' ? n.body : '',
      color: typeof n.color === 'string' ? n.color : FIRST_NOTE_COLOR,
      created,
      updated,
    });
  });
  return { ...d, version: 1, notes };
}

const idOf = (n: unknown) => (n as Note | undefined)?.id;
const stamp = (n: unknown) => Number((n as Note | undefined)?.updated) || 0;

// Whether `item` changed since `was`: edited later, or changed and its time left (by hand).
const editedSince = (was: unknown, item: unknown) =>
  stamp(item) > stamp(was) || (stamp(item) === stamp(was) && !sameJson(item, was));

function mergeNote(base: unknown, mine: unknown, theirs: unknown): unknown {
  if (base !== undefined) {
    if (stamp(theirs) < stamp(base)) return mine;
    if (stamp(mine) < stamp(base)) return theirs;
  }
  const prefer = stamp(theirs) > stamp(mine) ? 'theirs' : 'mine';
  return mergeMembers(base ?? {}, mine, theirs, {
    updated: (_b, m, t) => Math.max(Number(m) || 0, Number(t) || 0),
  }, prefer);
}

export function mergeNotes(
  base: NotesDocument | null, mine: NotesDocument, theirs: NotesDocument | null, deleted: DeletedNotes = new Map(),
): NotesDocument {
  // No file to build on (none yet, or one set aside): mine whole.
  if (theirs === null) return mine;
  const keep: KeepRemoved = (was, item, id) => {
    const gone = deleted.get(id);
    if (gone !== undefined && stamp(item) <= gone) return false;
    return was === undefined || editedSince(was, item);
  };
  return normalNotes(mergeMembers(base ?? {}, mine, theirs, {
    notes: (b, m, t) => mergeById(b, m, t, idOf, mergeNote, keep),
  }));
}

// The notes a change removed: each id with the `updated` of the copy it was made on.
export function deletedBy(base: NotesDocument, changed: NotesDocument): Map<string, number> {
  const left = new Set(changed.notes.map((n) => n.id));
  return new Map(base.notes.filter((n) => !left.has(n.id)).map((n) => [n.id, n.updated]));
}
