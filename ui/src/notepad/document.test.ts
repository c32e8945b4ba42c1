import { describe, expect, it } from 'vitest';
import { mergeNotes, normalNotes } from './document';

describe('mergeNotes', () => {
  const note = (id: string, fields: Record<string, unknown> = {}) => ({ id, title: id.toUpperCase(), body: '', updated: 1, ...fields });
  const notes = (...list: ReturnType<typeof note>[]) => normalNotes({ notes: list });
  const view = (d: ReturnType<typeof notes>) => d.notes.map((n) => `${n.id}:${n.title}/${n.body}@${n.updated}`);

  it.each<[string, ReturnType<typeof note>[], ReturnType<typeof note>[], ReturnType<typeof note>[], string[]]>([
    ['a title here, the body there', [note('a')], [note('a', { title: 'Hoy', updated: 5 })], [note('a', { body: 'leche', updated: 4 })], ['a:Hoy/leche@5']],
    ['one body in both: the copy edited last', [note('a')], [note('a', { body: 'mine', updated: 5 })], [note('a', { body: 'theirs', updated: 6 })], ['a:A/theirs@6']],
    ['one body in both at one time: mine', [note('a')], [note('a', { body: 'mine', updated: 6 })], [note('a', { body: 'theirs', updated: 6 })], ['a:A/mine@6']],
    ['deleted here, untouched there: gone', [note('a'), note('b')], [note('b')], [note('a'), note('b', { body: 'x', updated: 2 })], ['b:B/x@2']],
    ['deleted here, edited there: kept with the edit', [note('a'), note('b')], [note('b')], [note('a', { body: 'x', updated: 2 }), note('b')], ['a:A/x@2', 'b:B/@1']],
    ['deleted there, edited here: kept with the edit', [note('a')], [note('a', { body: 'x', updated: 2 })], [], ['a:A/x@2']],
    ['new in each', [note('a')], [note('a'), note('m')], [note('a'), note('t')], ['a:A/@1', 't:T/@1', 'm:M/@1']],
  ])('%s', (_name, base, mine, theirs, merged) => {
    expect(view(mergeNotes(notes(...base), notes(...mine), notes(...theirs)))).toEqual(merged);
  });

  it('reads the notes as the page does, and over no file answers mine whole', () => {
    expect(normalNotes({ notes: [{ id: 7, updated: '3' }, { title: 'no id' }, null], extra: true })).toEqual({
      version: 1, extra: true, notes: [{ id: '7', title: '', body: '', color: '#f59e0b', created: 0, updated: 3 }],
    });
    const mine = notes(note('a'));
    expect(mergeNotes(null, mine, null)).toBe(mine);
  });
});
