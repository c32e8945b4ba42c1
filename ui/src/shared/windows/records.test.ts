import { describe, expect, it } from 'vitest';
import {
  cajonRecord, companionRecord, configuratorRecord, contextMenuRecord, notepadRecord, orletRecord,
  paletteRecord, pinnedNoteLabel, pinnedNoteRecord, pinnedNoteTitle, recolectorRecord,
} from './records';

describe('window records', () => {
  it.each([
    ['context menu', contextMenuRecord({ x: 5, y: 6 }), { label: 'contextmenu', url: 'index.html?window=contextmenu', width: 250, height: 420, x: 5, y: 6, visible: false, resizable: false, closable: false }],
    ['configurator with a tab, centred', configuratorRecord('T', { x: 0, y: 0 }, 'extras'), { url: 'index.html?window=configurator&cat=extras', width: 800, height: 480, center: true, visible: false }],
    ['notes', notepadRecord('Notes', { x: 10, y: 20 }), { width: 420, height: 576, minWidth: 320, minHeight: 416, resizable: true, x: 10, y: 20 }],
    ['pinned note', pinnedNoteRecord('stikka-a-b', 'n 1/2', '📌 x'), { url: 'index.html?window=stikka&note=n%201%2F2', width: 300, height: 400, shadow: false, visible: true, center: true }],
    ['drawer', cajonRecord('accesos'), { url: 'index.html?window=cajon', width: 500, height: 228, shadow: true, dragDropEnabled: true, title: '🗂️ Cajón de Accesos' }],
    ['teaser drawer', cajonRecord('apagado'), { url: 'index.html?window=cajon&cajonmode=apagado', width: 300, height: 197, shadow: false }],
    ['palette', paletteRecord('Paleta', null, true), { width: 544, height: 504, minWidth: 480, minHeight: 240, maximizable: false, visible: true }],
    ['collector', recolectorRecord({ x: 1, y: 2 }), { title: '🎯 Recolector', width: 268, height: 237, minWidth: 240, minHeight: 200, visible: false }],
    ['pinned palette', orletRecord(), { title: '📌 Orlet', width: 252, height: 120, minWidth: 240, minHeight: 60 }],
    ['companion', companionRecord({ width: 200, height: 250 }, { x: 9, y: 9 }), { title: 'Pebbo', width: 200, height: 250, minWidth: 100, maxWidth: 480, focusable: false, visible: true, x: 9, y: 9 }],
    ['companion with an empty saved size', companionRecord({ width: 0, height: 0 }), { width: 300, height: 300 }],
  ])('%s', (_name, record, expected) => {
    expect(record).toMatchObject({ decorations: false, transparent: true, alwaysOnTop: true, skipTaskbar: true, ...expected });
  });

  it('pinned-note labels and titles', () => {
    expect(pinnedNoteLabel(1700000000000, 0)).toBe('stikka-loyw3v28-0');
    expect(pinnedNoteLabel(36, 0.9999999999)).toBe('stikka-10-9zldq');
    expect(pinnedNoteTitle('')).toBe('📌 Stikka');
    expect(pinnedNoteTitle(undefined)).toBe('📌 Stikka');
    expect(pinnedNoteTitle('x'.repeat(70))).toBe('📌 ' + 'x'.repeat(60));
    // 59 units and an emoji (two units) across the cut: the emoji is left out, not split.
    expect(pinnedNoteTitle('x'.repeat(59) + '🎨🎨')).toBe('📌 ' + 'x'.repeat(59));
    expect(pinnedNoteTitle('x'.repeat(58) + '🎨🎨')).toBe('📌 ' + 'x'.repeat(58) + '🎨');
  });
});
