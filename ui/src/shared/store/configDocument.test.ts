import { describe, expect, it } from 'vitest';
import type { ConfigDocument } from '../client/records';
import { buildConfigDocument, diskCopy, hydrateFields, keepPromotion, SAVED_KEYS, withUniqueIds } from './configDocument';
import { initialState, type StoreState } from './state';

const store = (patch: Partial<StoreState> = {}): StoreState => ({ ...initialState(), ...patch });

describe('buildConfigDocument', () => {
  it('writes exactly the 36 keys in order, from the store when there is no disk copy', () => {
    const doc = buildConfigDocument(store({ opacity: 0.5 }));
    expect(Object.keys(doc)).toEqual([...SAVED_KEYS]);
    expect(SAVED_KEYS).toHaveLength(36);
    expect(doc.opacity).toBe(0.5);
  });

  const s = store({
    theme: 'light', language: 'ja', cajonView: 'icons', opacity: 0.6, paletteVisible: true,
    palettePosition: { x: 30, y: 40 }, companionCharacters: ['a.gif'], shortcuts: [],
    notepadVisible: true, buttons: [{ id: 1, type: 'media', action: 'play', label: 'P', emoji: '▶️' }],
  });
  it.each<[string, ConfigDocument, Partial<Record<keyof StoreState, unknown>>]>([
    ['store-owned keys ignore the disk', { version: 9, opacity: 0.9, buttons: [] }, { version: 1, opacity: 0.6, buttons: s.buttons }],
    ['an empty disk text lets the store through', { version: 1, theme: '', language: 'es' }, { theme: 'light', language: 'es' }],
    ['a disk record wins, (0, 0) too', { version: 1, palettePosition: { x: 0, y: 0 } }, { palettePosition: { x: 0, y: 0 } }],
    ['a stored false wins over the store', { version: 1, paletteVisible: false, notepadVisible: null }, { paletteVisible: false, notepadVisible: true }],
    ['disk lists win, empty ones too', { version: 1, companionCharacters: [], shortcutFolders: [] }, { companionCharacters: [], shortcutFolders: [] }],
    ['a disk value that is not a list does not', { version: 1, shortcuts: null }, { shortcuts: [] }],
  ])('%s', (_name, disk, expected) => {
    expect(buildConfigDocument(s, disk)).toMatchObject(expected);
  });

  it('overrides win over every rule; an empty hunt key is written as ""', () => {
    const doc = buildConfigDocument(
      store({ paletteHuntKey: undefined as unknown as string }),
      { version: 1, paletteVisible: false },
      { paletteVisible: true, version: 1 },
    );
    expect(doc.paletteVisible).toBe(true);
    expect(doc.paletteHuntKey).toBe('');
  });

  it('takes the back end stand-in for a missing file (version 0) as no disk copy', () => {
    expect(diskCopy({ version: 0, shortcutFolders: [] })).toBeUndefined();
    expect(diskCopy({ version: 2 })).toEqual({ version: 2 });
  });
});

describe('hydrateFields', () => {
  it.each<[string, ConfigDocument, Partial<StoreState>]>([
    ['opacity raised to 0.4', { opacity: 0.2 }, { opacity: 0.4 }],
    ['opacity missing', {}, { opacity: 0.85 }],
    ['opacity above 1 kept', { opacity: 1.2 }, { opacity: 1.2 }],
    ['version 0', { version: 0 }, { version: 1 }],
    ['cajon view and corner', { cajonView: 'grid', cajonFabCorner: 'xx' }, { cajonView: 'rows', cajonFabCorner: 'tr' }],
    ['icons and bl kept', { cajonView: 'icons', cajonFabCorner: 'bl' }, { cajonView: 'icons', cajonFabCorner: 'bl' }],
    ['empty folder list', { shortcutFolders: [] }, { shortcutFolders: [{ id: 'f-general', name: 'General', color: '' }] }],
    ['empty character list kept', { companionCharacters: [] }, { companionCharacters: [] }],
    ['characters missing', {}, { companionCharacters: ['__default__'] }],
    ['isFirstRun missing', {}, { isFirstRun: true, configured: false }],
    ['isFirstRun false', { isFirstRun: false, configured: true }, { isFirstRun: false, configured: true }],
    ['empty texts', { theme: '', language: '', textSize: '', orderMode: '' }, { theme: 'dark', language: 'en', textSize: 'medium', orderMode: 'ctrlDrag' }],
    ['null flags', { showNames: null, checkUpdates: null, paletteVisible: null }, { showNames: true, checkUpdates: true, paletteVisible: false }],
    ['last volume 0 kept', { lastVolume: 0 }, { lastVolume: 0 }],
    ['companion size missing', { companionSize: null }, { companionSize: { width: 300, height: 300 } }],
    ['empty last folder kept, hunt key text', { cajonLastFolder: '', paletteHuntKey: 'x' }, { cajonLastFolder: '', paletteHuntKey: 'x' }],
  ])('%s', (_name, doc, expected) => {
    expect(hydrateFields(doc)).toMatchObject(expected);
  });

  // The sizes the dock offers run from 0.7 to 1.3; the back end answers 0 for an absent key.
  it.each<[string, unknown, number]>([
    ['absent', undefined, 1], ['0', 0, 1], ['null', null, 1], ['a text', '1.3', 1], ['not a number', NaN, 1],
    ['below the range', 0.69, 1], ['above it', 1.31, 1], ['infinite', Infinity, 1], ['negative', -1, 1],
    ['the smallest', 0.7, 0.7], ['between', 0.85, 0.85], ['the default', 1, 1], ['the largest', 1.3, 1.3],
  ])('size %s', (_name, size, expected) => {
    const doc = (size === undefined ? {} : { size }) as ConfigDocument;
    expect(hydrateFields(doc).size).toBe(expected);
  });

  it('clears the update notice and positioning', () => {
    expect(hydrateFields({})).toMatchObject({
      isPositioning: false, updateAvailable: false, updateSeen: false, updateVersion: '',
      updateDownloadUrl: '', updateReleaseNotes: '',
    });
  });
});

describe('withUniqueIds', () => {
  const b = (id: number, label: string) => ({ id, type: 'media', action: 'play', label, emoji: '' });
  it.each<[string, number[], number[]]>([
    ['unique ids are kept, in any order', [3, 1, 2], [3, 1, 2]],
    ['a repeat gets one above the greatest', [1, 1, 2], [1, 3, 2]],
    ['each further repeat the next', [2, 1, 2, 1, 2], [2, 1, 3, 4, 5]],
    ['all the same', [7, 7, 7], [7, 8, 9]],
    ['none', [], []],
  ])('%s', (_name, ids, expected) => {
    const buttons = ids.map((id, i) => b(id, `B${i}`));
    const out = withUniqueIds(buttons);
    expect(out.map((x) => x.id)).toEqual(expected);
    expect(out.map((x) => x.label)).toEqual(buttons.map((x) => x.label));
    // Every window that reads the file gives the same ids; what was unique stays the same object.
    expect(withUniqueIds(buttons)).toEqual(out);
    out.forEach((x, i) => x.id === ids[i] && expect(x).toBe(buttons[i]));
  });

  it('hydrate gives the store the unique ids, which the next save writes', () => {
    const doc: ConfigDocument = { version: 1, buttons: [b(1, 'Play'), b(1, 'Next'), b(2, 'Mute')] };
    const fields = hydrateFields(doc);
    expect(fields.buttons.map((x) => [x.id, x.label])).toEqual([[1, 'Play'], [3, 'Next'], [2, 'Mute']]);
    expect(buildConfigDocument(store(fields), doc).buttons.map((x) => x.id)).toEqual([1, 3, 2]);
  });
});

describe('keepPromotion', () => {
  it('takes the disk flag by id compared as text, and keeps the page flag for new ids', () => {
    const sc = (id: string | number, promoted: boolean) => ({ id, folderId: 'f', targetPath: '/x', name: 'x', kind: 'doc', subLabel: '', promoted });
    const out = keepPromotion([sc('12', false), sc(13, true)], [sc(12, true)]);
    expect(out.map((s) => [s.id, s.promoted])).toEqual([['12', true], [13, true]]);
  });
});
