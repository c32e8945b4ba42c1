import { describe, expect, it } from 'vitest';
import type { ButtonConfig, ConfigDocument } from '../shared/client/records';
import { promoteShortcut, returnShortcut } from './promotion';

const shortcut = (id: string, folderId = 'f1', promoted = false) => ({
  id, folderId, targetPath: `/art/${id}`, name: id, kind: 'image', subLabel: 'art', promoted,
});
const key = (id: number, offset?: { x: number; y: number }): ButtonConfig => ({
  id, type: 'keyboard', action: 'key:b', label: 'B', emoji: '⌨️', ...(offset ? { offset } : {}),
});

describe('promoteShortcut', () => {
  it.each([
    ['no buttons', [], 1, { x: 55, y: 0 }],
    ['ids 3 and 7, the last at (110, 4)', [key(3, { x: 0, y: 0 }), key(7, { x: 110, y: 4 })], 8, { x: 165, y: 4 }],
    ['a last button without offset', [key(2, { x: 300, y: 0 }), key(5)], 6, { x: 55, y: 0 }],
  ])('with %s the button gets the next id and the next offset', (_what, buttons, id, offset) => {
    const out = promoteShortcut({ buttons, shortcuts: [shortcut('s1'), shortcut('s2')] }, { id: 's2', kind: 'folder', name: 'Refs' })!;
    expect(out.buttons!.at(-1)).toEqual({ id, type: 'system', action: 'shortcut:s2', label: 'Refs', emoji: '📂', innerText: '📂', offset });
    expect(out.shortcuts!.map((s) => s.promoted)).toEqual([false, true]);
  });

  it('promoting the same shortcut twice adds one button', () => {
    const once = promoteShortcut({ buttons: [], shortcuts: [shortcut('s1')] }, { id: 's1', name: 'a' })!;
    expect(once.buttons![0].emoji).toBe('📎');
    expect(promoteShortcut(once, { id: 's1', name: 'a' })).toBeNull();
  });

  it('matches numeric ids on disk as text and keeps every other key of the settings', () => {
    const doc = { theme: 'light', buttons: null, shortcuts: [{ ...shortcut('x'), id: 42 }] } as unknown as ConfigDocument;
    const out = promoteShortcut(doc, { id: '42', name: 'n' })!;
    expect(out.theme).toBe('light');
    expect(out.shortcuts![0].promoted).toBe(true);
    expect(out.buttons![0].action).toBe('shortcut:42');
  });
});

describe('returnShortcut', () => {
  const folders = [{ id: 'f1', name: 'A', color: '' }, { id: 'f2', name: 'B', color: '' }];
  const onDock = (s: ReturnType<typeof shortcut>, extra: ConfigDocument = {}): ConfigDocument => ({
    shortcutFolders: folders, cajonLastFolder: 'f2', shortcuts: [s, shortcut('other', 'f1', true)],
    buttons: [key(1), { ...key(2), action: 'shortcut:' + s.id }, { ...key(3), action: 'shortcut:other' }], ...extra,
  });

  it('takes the button off the dock and clears the flag, leaving the others', () => {
    const out = returnShortcut(onDock(shortcut('s', 'f1', true)), 's')!;
    expect(out.buttons!.map((b) => b.id)).toEqual([1, 3]);
    expect(out.shortcuts).toEqual([shortcut('s', 'f1', false), shortcut('other', 'f1', true)]);
  });

  it('changes nothing for a shortcut that is not on the dock', () => {
    expect(returnShortcut(onDock(shortcut('s', 'f1', true)), 'absent')).toBeNull();
    expect(returnShortcut(onDock(shortcut('s'), { buttons: [key(1)] }), 's')).toBeNull();
  });

  it('clears the flag of a shortcut whose button is gone, so it can go on the dock again', () => {
    const out = returnShortcut(onDock(shortcut('s', 'f1', true), { buttons: [key(1)] }), 's')!;
    expect(out.buttons).toEqual([key(1)]);
    expect(out.shortcuts![0]).toEqual(shortcut('s', 'f1', false));
    const again = promoteShortcut(out, { id: 's', kind: 'image', name: 's' })!;
    expect(again.buttons!.map((b) => b.action)).toEqual(['key:b', 'shortcut:s']);
    expect(again.shortcuts![0].promoted).toBe(true);
  });

  it.each([
    ['its own folder when it exists', 'f1', {}, 'f1'],
    ['the last folder when its own was deleted', 'gone', {}, 'f2'],
    ['the first folder when the last folder is gone too', 'gone', { cajonLastFolder: 'also-gone' }, 'f1'],
    ['the empty id when there are no folders', 'gone', { shortcutFolders: [] }, ''],
  ])('a returned shortcut goes to %s', (_what, own, extra, home) => {
    const out = returnShortcut(onDock(shortcut('s', own, true), extra as ConfigDocument), 's')!;
    expect(out.shortcuts![0].folderId).toBe(home);
  });
});
