import { describe, expect, it } from 'vitest';
import { deletedBy, mergeNotes, normalNotes } from './document';

describe('mergeNotes', () => {
  const note = (id: string, fields: Record<string, unknown> = {}) => ({ id, title: id.toUpperCase(), body: '', updated: 1, ...fields });
  const notes = (...list: ReturnType<typeof note>[]) => normalNotes({ notes: list });
  const view = (d: ReturnType<typeof notes>) => d.notes.map((n) => `${n.id}:${n.title}/${n.body}@${n.updated}`);

  // base, mine, theirs; the notes deleted in the notes windows; the merge.
  it.each<[string, ReturnType<typeof note>[], ReturnType<typeof note>[], ReturnType<typeof note>[], Record<string, number>, string[]]>([
    ['a title here, the body there', [note('a')], [note('a', { title: 'Hoy', updated: 5 })], [note('a', { body: 'leche', updated: 4 })], {}, ['a:Hoy/leche@5']],
    ['one body in both: the copy edited last', [note('a')], [note('a', { body: 'mine', updated: 5 })], [note('a', { body: 'theirs', updated: 6 })], {}, ['a:A/theirs@6']],
    ['one body in both at one time: mine', [note('a')], [note('a', { body: 'mine', updated: 6 })], [note('a', { body: 'theirs', updated: 6 })], {}, ['a:A/mine@6']],
    ['deleted here, untouched there: gone', [note('a'), note('b')], [note('b')], [note('a'), note('b', { body: 'x', updated: 2 })], {}, ['b:B/x@2']],
    ['deleted here, edited there: kept with the edit', [note('a'), note('b')], [note('b')], [note('a', { body: 'x', updated: 2 }), note('b')], {}, ['a:A/x@2', 'b:B/@1']],
    ['deleted there, edited here: kept with the edit', [note('a')], [note('a', { body: 'x', updated: 2 })], [], {}, ['a:A/x@2']],
    ['new in each', [note('a')], [note('a'), note('m')], [note('a'), note('t')], {}, ['a:A/@1', 't:T/@1', 'm:M/@1']],
    // The page had the pinned note's typing before its host: its delete and its edits stand.
    ['deleted here on a newer copy than there: gone', [note('a', { body: 'milk eggs', updated: 2 })], [], [note('a', { body: 'milk' })], {}, []],
    ['edited here on a newer copy than there: mine', [note('a', { body: 'milk eggs', updated: 2 })], [note('a', { title: 'T', body: 'milk eggs', updated: 3 })],
      [note('a', { body: 'milk' })], {}, ['a:T/milk eggs@3']],
    // Deleted in a notes window on the copy typed there: that copy, still to be written, never
    // brings it back; an edit made after it does.
    ['deleted on the copy that comes after: gone', [note('a')], [], [note('a', { body: 'eggs', updated: 2 })], { a: 2 }, []],
    ['deleted on that copy, which waits here: gone', [note('a')], [note('a', { body: 'eggs', updated: 2 })], [], { a: 2 }, []],
    ['deleted, then edited since: kept', [note('a')], [], [note('a', { body: 'eggs', updated: 3 })], { a: 2 }, ['a:A/eggs@3']],
    // Edited by hand, its time left as it was.
    ['edited by hand there, deleted here: kept with the edit', [note('a', { body: 'milk' })], [], [note('a', { body: 'bread' })], {}, ['a:A/bread@1']],
    ['edited by hand there, another field here: both', [note('a')], [note('a', { title: 'Hoy', updated: 5 })], [note('a', { body: 'bread' })], {}, ['a:Hoy/bread@5']],
    ['edited by hand there, untouched here: the hand edit', [note('a'), note('b')], [note('a'), note('b', { body: 'x', updated: 2 })],
      [note('a', { body: 'bread' }), note('b')], {}, ['a:A/bread@1', 'b:B/x@2']],
  ])('%s', (_name, base, mine, theirs, deleted, merged) => {
    expect(view(mergeNotes(notes(...base), notes(...mine), notes(...theirs), new Map(Object.entries(deleted))))).toEqual(merged);
  });

  it('a note added by hand without an id, and one copied by hand with its id, are kept under ids of their own', () => {
    const base = notes(note('a'));
    const theirs = normalNotes({ notes: [note('a'), { title: 'Garden', created: 7, updated: 8 }, { ...note('a'), title: 'Copy' }] });
    expect(theirs.notes.map((n) => [n.id, n.title])).toEqual([['a', 'A'], ['n-2-7-8', 'Garden'], ['n-3-0-1', 'Copy']]);
    expect(view(mergeNotes(base, notes(note('a', { body: 'x', updated: 2 })), theirs)))
      .toEqual(['a:A/x@2', 'n-2-7-8:Garden/@8', 'n-3-0-1:Copy/@1']);
  });

  it('reads the notes as the page does, and over no file answers mine whole', () => {
    expect(normalNotes({ notes: [{ id: 7, updated: '3' }, null, [1], { title: 'no id', id: '' }, { id: 'n-4-0-0' }], extra: true })).toEqual({
      version: 1, extra: true, notes: [
        { id: '7', title: '', body: '', color: '#f59e0b', created: 0, updated: 3 },
        { id: 'n-4-0-0-2', title: 'no id', body: '', color: '#f59e0b', created: 0, updated: 0 },
        { id: 'n-4-0-0', title: '', body: '', color: '#f59e0b', created: 0, updated: 0 },
      ],
    });
    const mine = notes(note('a'));
    expect(mergeNotes(null, mine, null)).toBe(mine);
  });

  it('names the notes a change deleted with the time of the copy it was made on', () => {
    expect(deletedBy(notes(note('a', { updated: 4 }), note('b')), notes(note('b', { body: 'x' })))).toEqual(new Map([['a', 4]]));
  });
});
