import { describe, expect, it } from 'vitest';
import { classifyShortcut, shortcutKindEmoji } from './kinds';

describe('classifyShortcut', () => {
  it.each([
    // target, folder flag, name, subLabel, kind
    ['C:\\Art\\Refs\\pose.PNG', false, 'pose.PNG', 'Refs', 'image'],
    ['C:\\Art\\Refs\\', true, 'Refs', 'Art', 'folder'],
    ['/home/ana/refs.png', true, 'refs.png', 'ana', 'folder'],
    ['  /home/ana/paint/cat.kra  ', false, 'cat.kra', 'paint', 'image'],
    ['/home/ana/.profile', false, '.profile', 'ana', 'other'],
    ['/home/ana/notes.tar.MD', false, 'notes.tar.MD', 'ana', 'doc'],
    ['/home/ana//mixed\\sep\\brief.pdf', false, 'brief.pdf', 'sep', 'doc'],
    ['/bin/krita', false, 'krita', 'bin', 'other'],
    ['archive.', false, 'archive.', '', 'other'],
    ['notes.txt', false, 'notes.txt', '', 'doc'],
    ['///', false, '', '', 'other'],
    ['', false, '', '', 'other'],
    ['https://example.com/a/b?q=1', false, 'example.com', 'Link web', 'link'],
    ['HTTP://Example.com', true, 'Example.com', 'Link web', 'link'],
    ['HTTPS://example.com/board', false, 'example.com', 'Link web', 'link'], // opened as a link too (open_shortcut)
    ['https://', false, 'https://', 'Link web', 'link'],
    ['https:///path', false, 'https:///path', 'Link web', 'link'],
    ['ftp://example.com/file.png', false, 'file.png', 'example.com', 'image'],
  ])('%j (folder %s) -> %j / %j / %s', (target, folder, name, subLabel, kind) => {
    expect(classifyShortcut(target, folder)).toEqual({ name, subLabel, kind });
  });
});

describe('shortcutKindEmoji', () => {
  it.each([
    ['folder', '📂'],
    ['image', '🖼️'],
    ['doc', '📄'],
    ['link', '🔗'],
    ['other', '📎'],
    ['toString', '📎'],
    ['', '📎'],
    [undefined, '📎'],
    [null, '📎'],
  ])('%s -> %s', (kind, emoji) => {
    expect(shortcutKindEmoji(kind as string | undefined)).toBe(emoji);
  });
});
