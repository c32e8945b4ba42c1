import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { SettingsFile } from '../../shared/testing/fake';
import { testApp } from '../../shared/testing/testApp';
import { characterRows } from './characters';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

// The settings window over a settings file in memory.
function withDisk(disk: Record<string, unknown> = { version: 1, theme: 'dark', language: 'en' }) {
  const app = testApp({ label: 'configurator', windows: { configurator: { x: 150, y: 75, scale: 1.5 } } });
  const file = new SettingsFile(disk);
  file.join(app.fake);
  return { ...app, disk: () => file.doc! };
}

describe('the companion from its tab', () => {
  it('showing writes the flag and creates the window at the stored geometry', async () => {
    const app = withDisk({ version: 1, companionPosition: { x: 300, y: 200 }, companionSize: { width: 240, height: 260 } });
    await app.store.actions.toggleCompanionWindow();
    expect(app.disk()).toMatchObject({ companionVisible: true, companionPosition: { x: 300, y: 200 } });
    expect(app.fake.windows.get('companion')?.record).toMatchObject({ x: 300, y: 200, width: 240, height: 260, focusable: false });
    expect(app.fake.emittedOf('config-updated')).toHaveLength(1);
  });

  it('hiding saves where the window is, then closes it; unreadable geometry still stores the flag', async () => {
    const app = withDisk({ version: 1 });
    app.fake.addWindow('companion', { x: 900, y: 600, width: 480, height: 480, scale: 2 });
    app.store.set({ companionVisible: true });
    await app.store.actions.toggleCompanionWindow();
    expect(app.disk()).toMatchObject({ companionVisible: false, companionPosition: { x: 450, y: 300 }, companionSize: { width: 240, height: 240 } });
    expect(app.fake.windows.has('companion')).toBe(false);

    const other = withDisk({ version: 1 });
    other.fake.addWindow('companion');
    other.fake.fail('plugin:window|inner_size', 'gone');
    other.store.set({ companionVisible: true });
    await other.store.actions.toggleCompanionWindow();
    expect(other.disk().companionVisible).toBe(false);
    expect(other.log.lines.map((l) => l.text)).toEqual(['Error saving companion position before close:']);
    expect(other.fake.windows.has('companion')).toBe(false);
  });

  it('a failed write touches no window and takes the box back', async () => {
    const app = withDisk();
    app.fake.fail('save_config', 'read-only');
    await app.store.actions.toggleCompanionWindow();
    expect(app.store.get().companionVisible).toBe(false);
    expect(app.fake.windows.has('companion')).toBe(false);
    expect(app.log.lines).toEqual([{ level: 'warn', text: 'Error toggling companion:', error: 'read-only' }]);
  });

  it('a take-back after a running save wrote the flag writes it back, and no window opens', async () => {
    const app = testApp({ label: 'configurator' });
    const file = new SettingsFile({ version: 1, theme: 'dark', language: 'en' });
    file.join(app.fake);
    let release = () => {};
    const held = new Promise<void>((r) => (release = r));
    let reads = 0;
    // The debounced save's read answers late; the toggle's own read fails.
    app.fake.reply('load_config', async () => {
      reads++;
      if (reads === 2) throw 'disk gone';
      const doc = structuredClone(file.doc);
      if (reads === 1) await held;
      return doc;
    });
    app.store.actions.setSize(1.3);
    await vi.advanceTimersByTimeAsync(300);
    const toggled = app.store.actions.toggleCompanionWindow();
    release();
    await toggled;
    await app.store.flushSave();
    await vi.advanceTimersByTimeAsync(300);
    await app.store.flushSave();
    expect(app.store.get().companionVisible).toBe(false);
    expect(file.doc).toMatchObject({ companionVisible: false, size: 1.3 });
    expect(app.fake.windows.has('companion')).toBe(false);
  });

  it('import reports success only when something was stored; deleting the base drops it from the list', async () => {
    const app = withDisk({ version: 1, companionCharacters: ['cat.gif', 'dog.webm'] });
    const a = app.store.actions;
    app.fake.reply('import_companion_character', { names: ['fox.png'], skipped: 1 });
    expect(await a.importCharacters()).toBe(true);
    app.fake.reply('import_companion_character', { names: [], skipped: 2 });
    expect(await a.importCharacters()).toBe(false);
    app.fake.reply('import_companion_character', { names: [], skipped: 0 });
    expect(await a.importCharacters()).toBe(false);
    expect(app.fake.callsOf('plugin:dialog|message').map((m) => m.message)).toEqual([
      '✅ Imported. Tick a character to use it.',
      '❌ Error importing character (supported: GIF, WebM, PNG · max 50MB)',
    ]);

    app.store.set({ companionCharacters: ['cat.gif', 'dog.webm'] });
    app.fake.reply('delete_companion_character', null);
    expect(await a.deleteCharacter('cat.gif')).toBe(true);
    expect(app.disk().companionCharacters).toEqual(['dog.webm']);
    app.fake.fail('delete_companion_character', 'error deleting: busy');
    expect(await a.deleteCharacter('dog.webm')).toBe(false);
    expect(app.disk().companionCharacters).toEqual(['dog.webm']);
  });

  it('lists the active characters first, a missing file included, then the other files', () => {
    expect(characterRows(['gone.gif', 'b.png'], ['a.webm', 'b.png', 'c.gif'])).toEqual([
      { name: 'gone.gif', active: true }, { name: 'b.png', active: true },
      { name: 'a.webm', active: false }, { name: 'c.gif', active: false },
    ]);
    expect(characterRows(['__default__'], ['a.webm'])).toEqual([{ name: 'a.webm', active: false }]);
  });
});
