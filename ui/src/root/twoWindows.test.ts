import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { promoteShortcut } from '../cajon/promotion';
import type { ButtonConfig } from '../shared/client/records';
import type { PendingButton } from '../shared/store/state';
import { SettingsFile } from '../shared/testing/fake';
import { testApp } from '../shared/testing/testApp';
import { reconcile } from './startup';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

const media = (action: string): PendingButton => ({ type: 'media', action, label: action, emoji: '🎵' });
const button = (id: number, over: Partial<ButtonConfig> = {}): ButtonConfig => ({
  id, type: 'keyboard', action: 'key:a', label: 'A', emoji: '⌨️', offset: { x: 55 * (id - 1), y: 0 }, ...over,
});

// The dock and the settings window on one settings file, the dock following it as the root view
// makes it do. The settings window is opened first, then the dock is edited, then the settings
// window writes: whatever it writes, the dock's edit stays, in the file and on the dock.
describe('two windows on one settings file', () => {
  const shortcut = { id: 's1', folderId: 'f-general', targetPath: '/tmp/refs', name: 'refs', kind: 'folder', subLabel: 'tmp', promoted: false };
  const initial = () => ({
    version: 1, theme: 'dark', language: 'en', isFirstRun: false, configured: true,
    buttons: [button(1), button(2, { action: 'key:b', label: 'B' }), button(3, { action: 'key:c', label: 'C' })],
    opacity: 0.85, size: 1, position: { x: 300, y: 200 }, paletteHuntKey: '', checkUpdates: true, autoStart: false,
    shortcutFolders: [{ id: 'f-general', name: 'General', color: '' }], shortcuts: [shortcut],
  });

  function desktop() {
    const file = new SettingsFile(initial());
    const dock = testApp({ label: 'main' });
    const settings = testApp({ label: 'configurator', windows: { configurator: { x: 150, y: 75 } } });
    file.join(dock.fake);
    file.join(settings.fake);
    settings.fake.reply('close_configurator', null);
    dock.store.actions.hydrate(structuredClone(file.doc));
    settings.store.actions.hydrate(structuredClone(file.doc));
    void dock.client.events.listen('config-updated', () => void reconcile(dock, dock.log));
    return { file, dock, settings };
  }

  type Doc = Record<string, unknown>;
  type Desk = ReturnType<typeof desktop>;
  const labels = (doc: Doc) => (doc.buttons as ButtonConfig[]).map((b) => b.label);
  const actions = (doc: Doc) => (doc.buttons as ButtonConfig[]).map((b) => b.action);

  const DOCK_EDITS: [string, (d: Desk) => unknown, (doc: Doc) => void][] = [
    ['a button renamed', ({ dock }) => {
      dock.store.set({ selectedButtonId: 2 });
      return dock.store.actions.handleMenuAction('renameButton', 'Brush');
    }, (doc) => expect(labels(doc).slice(0, 3)).toEqual(['A', 'Brush', 'C'])],
    ['a button deleted', ({ dock }) => dock.store.actions.removeButton(2), (doc) => expect(labels(doc).slice(0, 2)).toEqual(['A', 'C'])],
    ['a separator added from the menu', ({ dock }) => dock.store.actions.handleMenuAction('addSeparator'),
      (doc) => expect(actions(doc).slice(0, 4)).toEqual(['key:a', 'key:b', 'key:c', 'separator'])],
    ['the opacity changed', ({ dock }) => dock.store.actions.handleMenuAction('setOpacity', 0.5), (doc) => expect(doc.opacity).toBe(0.5)],
    ['the size changed', ({ dock }) => dock.store.actions.handleMenuAction('setSize', 1.3), (doc) => expect(doc.size).toBe(1.3)],
    ['the dock moved', ({ dock }) => {
      dock.store.actions.setPosition({ x: 40, y: 60 });
      dock.store.actions.savePosition();
    }, (doc) => expect(doc.position).toEqual({ x: 40, y: 60 })],
    // Written as the drawer writes it, its announcement left out: no write may rely on having
    // heard of a change.
    ['a drawer shortcut put on it', ({ file }) => void (file.doc = promoteShortcut(file.doc!, { id: 's1', kind: 'folder', name: 'refs' })),
      (doc) => expect(actions(doc)).toContain('shortcut:s1')],
  ];

  const SETTINGS_WRITES: [string, (d: Desk) => unknown, (doc: Doc) => void][] = [
    ['Close', ({ settings }) => settings.store.actions.closeConfigurator(),
      (doc) => expect(doc.configuratorPosition).toMatchObject({ x: 150, y: 75 })],
    ['Add', ({ settings }) => {
      settings.store.actions.toggleSelectedButton(media('play'));
      return settings.store.actions.addSelectedButtons();
    }, (doc) => expect(actions(doc).at(-1)).toBe('play')],
    ['Add separator', ({ settings }) => settings.store.actions.addSeparatorButton(), (doc) => expect(actions(doc).at(-1)).toBe('separator')],
    ['the companion show box', ({ settings }) => settings.store.actions.toggleCompanionWindow(), (doc) => expect(doc.companionVisible).toBe(true)],
    ['the hunt key', ({ settings }) => settings.store.actions.setPaletteHuntKey('ctrl+p'), (doc) => expect(doc.paletteHuntKey).toBe('ctrl+p')],
    ['the update check', ({ settings }) => settings.store.actions.setCheckUpdates(false), (doc) => expect(doc.checkUpdates).toBe(false)],
    ['start with login', ({ settings }) => settings.store.actions.setAutoStart(true), (doc) => expect(doc.autoStart).toBe(true)],
  ];

  const cases = DOCK_EDITS.flatMap((edit) => SETTINGS_WRITES.map((write) => [edit[0], write[0], edit, write] as const));

  it.each(cases)('%s, then %s in the settings window: both are kept', async (_e, _w, [, edit, edited], [, write, written]) => {
    const desk = desktop();
    await edit(desk);
    await vi.advanceTimersByTimeAsync(300);
    await write(desk);
    await vi.advanceTimersByTimeAsync(300);
    for (const doc of [desk.file.doc!, desk.dock.store.get() as unknown as Doc]) {
      edited(doc);
      written(doc);
    }
  });

  it('a change of the settings window reaches the dock before the dock writes again', async () => {
    const desk = desktop();
    desk.settings.store.actions.setPaletteHuntKey('ctrl+p');
    await vi.advanceTimersByTimeAsync(300);
    desk.dock.store.actions.setOpacity(0.5);
    await vi.advanceTimersByTimeAsync(300);
    expect(desk.file.doc).toMatchObject({ paletteHuntKey: 'ctrl+p', opacity: 0.5 });
  });
});
