import { describe, expect, it } from 'vitest';
import { drawerDocument, drawerNormalForm, drawerSave, mergeDrawer, sameDrawerDocument } from './document';

const entry = (id: string | number, extra: Record<string, unknown> = {}) => ({
  id, folderId: 'f1', targetPath: `/art/${id}.png`, name: `${id}.png`, kind: 'image', subLabel: 'art',
  promoted: false, ...extra,
});
const folders = [{ id: 'f1', name: 'Refs', color: '#a855f7' }, { id: 'f2', name: 'WIP', color: '' }];
const base = { folders, shortcuts: [entry('a'), entry('b')], view: 'rows', fabCorner: 'tr', lastFolder: 'f2' };

describe('drawerDocument', () => {
  it('builds every field from the settings, with the defaults for missing or odd values', () => {
    expect(drawerDocument({ shortcutFolders: [], shortcuts: null, cajonView: 'grid', cajonFabCorner: 'middle', cajonLastFolder: null }))
      .toEqual({ folders: [{ id: 'f-general', name: 'General', color: '' }], shortcuts: [], view: 'rows', fabCorner: 'tr', lastFolder: 'f-general' });
    expect(drawerDocument(null).folders).toHaveLength(1);
    const s = [entry('x')];
    expect(drawerDocument({ shortcutFolders: folders, shortcuts: s, cajonView: 'icons', cajonFabCorner: 'bl', cajonLastFolder: '' }))
      .toEqual({ folders, shortcuts: s, view: 'icons', fabCorner: 'bl', lastFolder: '' });
  });
});

describe('drawer documents compare by their normal form', () => {
  it.each([
    ['entries in another order', { shortcuts: [entry('b'), entry('a')] }],
    ['a numeric id against its text', { shortcuts: [entry('a'), { ...entry('b'), id: 'b' }] }],
    ['a missing kind against "other"', { shortcuts: [entry('a', { kind: 'other' }), entry('b')] }, { shortcuts: [entry('a', { kind: undefined }), entry('b')] }],
    ['a missing promoted against false', { shortcuts: [entry('a', { promoted: undefined }), entry('b')] }],
    ['a missing colour against the empty one', { folders: [folders[0], { id: 'f2', name: 'WIP' }] }],
    ['an unknown view against "rows"', { view: 'grid' }],
    ['a last folder that is no folder against the first folder', { lastFolder: 'gone' }, { lastFolder: 'f1' }],
    ['extra keys of the page', { shortcuts: [entry('a', { thumb: 'x' }), entry('b')], note: 1 }],
  ])('same: %s', (_what, change, other: object = {}) => {
    expect(sameDrawerDocument({ ...base, ...other }, { ...base, ...change })).toBe(true);
  });

  it.each([
    ['a renamed entry', { shortcuts: [entry('a', { name: 'new' }), entry('b')] }],
    ['a promoted entry', { shortcuts: [entry('a', { promoted: true }), entry('b')] }],
    ['an entry moved to another folder', { shortcuts: [entry('a', { folderId: 'f2' }), entry('b')] }],
    ['folders in another order', { folders: [folders[1], folders[0]] }],
    ['another view', { view: 'icons' }],
    ['another corner', { fabCorner: 'bl' }],
    ['another last folder', { lastFolder: 'f1' }],
  ])('different: %s', (_what, change) => {
    expect(sameDrawerDocument(base, { ...base, ...change })).toBe(false);
  });

  it('a missing document has the form "null"', () => {
    expect(drawerNormalForm(undefined)).toBe('null');
    expect(sameDrawerDocument(null, undefined)).toBe(true);
    expect(sameDrawerDocument(null, base)).toBe(false);
  });

  it('without folders the last folder is empty', () => {
    expect(JSON.parse(drawerNormalForm({ shortcuts: [], lastFolder: 'f1' })).lastFolder).toBe('');
  });
});

describe('drawerSave', () => {
  it('writes the page document in the records\' types, so the settings reader accepts it', () => {
    expect(drawerSave({
      folders: [{ id: 7, name: 'Refs' }, 'junk'],
      shortcuts: [{ id: 12, folderId: 7, targetPath: '/a.png', name: 'a.png', subLabel: null, promoted: 1, thumb: 'x' }],
      view: 'icons', fabCorner: 'nowhere', lastFolder: 7,
    })).toEqual({
      folders: [{ id: '7', name: 'Refs', color: '' }, { id: '', name: '', color: '' }],
      shortcuts: [{ id: '12', folderId: '7', targetPath: '/a.png', name: 'a.png', kind: 'other', subLabel: '', promoted: true }],
      view: 'icons', fabCorner: 'tr', lastFolder: '7',
    });
    expect(drawerSave('nonsense')).toEqual({ folders: [], shortcuts: [], view: 'rows', fabCorner: 'tr', lastFolder: '' });
  });
});

describe('mergeDrawer', () => {
  const save = (shortcuts: ReturnType<typeof entry>[], more: Record<string, unknown> = {}) => drawerSave({ ...base, shortcuts, ...more });
  const names = (d: ReturnType<typeof drawerSave>) => d.shortcuts.map((x) => `${x.id}:${x.name}`);

  // base, the page's save, the file's drawer now; the merge.
  it.each<[string, ReturnType<typeof entry>[], ReturnType<typeof entry>[], ReturnType<typeof entry>[], string[]]>([
    ['a rename here, another there', [entry('a'), entry('b')], [entry('a', { name: 'A' }), entry('b')], [entry('a'), entry('b', { name: 'B' })], ['a:A', 'b:B']],
    ['one renamed in both: the page\'s', [entry('a')], [entry('a', { name: 'mine' })], [entry('a', { name: 'theirs' })], ['a:mine']],
    ['added in each', [entry('a')], [entry('a'), entry('m')], [entry('a'), entry('t')], ['a:a.png', 't:t.png', 'm:m.png']],
    ['deleted here, untouched there: gone', [entry('a'), entry('b')], [entry('b')], [entry('a'), entry('b')], ['b:b.png']],
    ['deleted here, renamed there: kept, renamed', [entry('a'), entry('b')], [entry('b')], [entry('a', { name: 'A' }), entry('b')], ['a:A', 'b:b.png']],
    ['deleted there, untouched here: gone', [entry('a'), entry('b')], [entry('a'), entry('b')], [entry('b')], ['b:b.png']],
  ])('%s', (_name, b, m, t, merged) => {
    expect(names(mergeDrawer(save(b), save(m), save(t)))).toEqual(merged);
  });

  it('merges the folders and the fields alike, and answers the page\'s drawer whole when its base is not known or an id is there twice', () => {
    const hand = { id: 'f3', name: 'By hand', color: '' };
    const out = mergeDrawer(save([]), save([], { view: 'icons', folders: [folders[0]] }), save([], { folders: [...folders, hand], lastFolder: 'f3' }));
    expect([out.folders.map((f) => f.id), out.view, out.lastFolder]).toEqual([['f1', 'f3'], 'icons', 'f3']);
    const mine = save([entry('a')]);
    expect(mergeDrawer(null, mine, save([entry('b')]))).toBe(mine);
    expect(mergeDrawer(save([]), mine, save([entry('b'), entry('b', { name: 'twice' })]))).toBe(mine);
  });
});
