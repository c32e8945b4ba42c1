// The installed notes page as it runs in its frame, in the notes window and in a pinned note,
// each with its real host, over one notes file: two windows' edits of the same notes, written in
// either order, one window's change still waiting when the other's list comes in, a note deleted
// in one while the other still lists it.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { DocumentFile, FakeBridge } from '../shared/testing/fake';
import { closeAll, installedPage, type InstalledPage } from '../shared/testing/installedPage';
import { testApp } from '../shared/testing/testApp';
import { NOTES_CHANGED } from '../shared/client/commands';
import { NotepadHost } from './notepadHost';

interface Note { id: string; title: string; body: string; updated: number }
interface Window { label: string; host: NotepadHost; page: InstalledPage; fake: FakeBridge }

const open: Window[] = [];
beforeEach(() => vi.useFakeTimers({ now: 1_700_000_000_000 }));
afterEach(() => {
  closeAll(open);
  vi.useRealTimers();
});

// Every message on its way and every call that needs no answer run their course.
async function settle(): Promise<void> {
  for (let i = 0; i < 8; i++) {
    await vi.advanceTimersByTimeAsync(0);
    for (const w of open) while (w.page.deliver()) await vi.advanceTimersByTimeAsync(0);
  }
}

// The notes window (no `stik`) or a pinned note of `stik`, with its page loaded.
async function windowOn(file: DocumentFile, others: FakeBridge[], stik?: string): Promise<Window> {
  const label = stik ? `stikka-1-${stik}` : 'notepad';
  const fake = new FakeBridge({ label, windows: { [label]: { x: 100, y: 100, width: 300, height: 400 } } });
  file.join(fake);
  // The windows hear one another's events, as the shell delivers them.
  for (const other of others) {
    other.peers.push(fake);
    fake.peers.push(other);
  }
  fake.reply('get_notepad_asset', '/opt/m/resources/notepad/index.html').reply('load_config', { version: 1, language: 'en' });
  fake.reply('stik_tween_step', null);
  const app = testApp(fake);
  const page = installedPage('notepad', `?mirvane=1&lang=en${stik ? `&stik=${stik}` : ''}`, { width: 300, height: 400 });
  const host = new NotepadHost(app, app.log, stik ? 'stikka' : 'notes', stik ?? '', page.hostWindow);
  host.page.attach(page.frame);
  const w = { label, host, page, fake };
  open.push(w);
  await host.start();
  page.start();
  for (let i = 0; i < 10 && page.document.documentElement.dataset.loaded !== '1'; i++) await settle();
  return w;
}

function type(w: Window, selector: string, text: string): void {
  const el = w.page.document.querySelector(selector) as unknown as { value: string; dispatchEvent(e: unknown): void };
  el.value += text;
  el.dispatchEvent(new w.page.window.Event('input'));
}

const NOTES = (): { notes: Note[] } => ({ notes: [
  { id: 'a', title: 'A', body: 'uno', updated: 1 },
  { id: 'b', title: 'B', body: 'dos', updated: 1 },
] });
const bodies = (doc: unknown) => Object.fromEntries((doc as { notes: Note[] }).notes.map((n) => [n.id, n.body]));
const notesFile = () => new DocumentFile({ load: 'load_notes', save: 'save_notes', changed: NOTES_CHANGED, updated: 'notes-updated' }, NOTES());
const ids = (w: Window) => [...w.page.document.querySelectorAll('.note')].map((n) => n.getAttribute('data-id'));
const field = (w: Window, selector: string) => (w.page.document.querySelector(selector) as unknown as { value: string }).value;
// The file changed by hand, as an editor leaves it: the times untouched.
function byHand(file: DocumentFile, edit: (notes: Record<string, unknown>[]) => void): void {
  const doc = structuredClone(file.doc) as { notes: Record<string, unknown>[] };
  edit(doc.notes);
  file.doc = doc;
}

describe('the notes page beside another window of the same notes', () => {
  it.each([
    ['the notes window', 'notes first'],
    ['the pinned note', 'pin first'],
  ])('both windows\' changes reach the file, %s written first, and both pages show them', async (_name, order) => {
    const file = notesFile();
    const notes = await windowOn(file, []);
    const pin = await windowOn(file, [notes.fake], 'b');
    notes.host.page.post({ type: 'mirvane-edit-note', noteId: 'a' });
    await settle();
    file.hold();
    type(notes, '.body-field', ' tres');
    vi.advanceTimersByTime(1);
    type(pin, '.stik-text', ' cuatro');
    await vi.advanceTimersByTimeAsync(800);
    await settle();
    const [first, second] = order === 'notes first' ? [notes, pin] : [pin, notes];
    for (const w of [first, second]) {
      const i = file.held.findIndex((c) => c.fake === w.fake);
      file.held.splice(i, 1)[0]!.answer();
      await settle();
    }
    await file.drain(settle);
    expect(bodies(file.doc)).toEqual({ a: 'uno tres', b: 'dos cuatro' });
    expect((notes.page.document.querySelector('.body-field') as unknown as { value: string }).value).toBe('uno tres');
    expect((pin.page.document.querySelector('.stik-text') as unknown as { value: string }).value).toBe('dos cuatro');
    expect(file.writes).toBe(2);
  });

  it('a list with nothing newer here is taken without a change of its own', async () => {
    const file = notesFile();
    const notes = await windowOn(file, []);
    notes.fake.deliver('stikka-notes-changed', { notes: [{ ...NOTES().notes[0]!, body: 'uno dos', updated: 2 }], origin: 'stikka-1-a' });
    await settle();
    await vi.advanceTimersByTimeAsync(2000);
    expect(notes.fake.callsOf('save_notes')).toEqual([]);
  });

  it('a note deleted here stays deleted while another window still lists it, and its edit elsewhere since brings it back', async () => {
    const file = notesFile();
    const notes = await windowOn(file, []);
    notes.fake.reply('plugin:dialog|message', true);
    const del = notes.page.document.querySelectorAll('.note .danger')[1] as unknown as { click(): void };
    del.click();
    await settle();
    expect(bodies(file.doc)).toEqual({ a: 'uno' });
    // A pinned note's list from before the deletion.
    notes.fake.deliver('stikka-notes-changed', { notes: NOTES().notes, origin: 'stikka-1-b' });
    await settle();
    expect([...notes.page.document.querySelectorAll('.note')].map((n) => n.getAttribute('data-id'))).toEqual(['a']);
    notes.fake.deliver('stikka-notes-changed', { notes: [NOTES().notes[0]!, { ...NOTES().notes[1]!, body: 'dos más', updated: Date.now() }], origin: 'stikka-1-b' });
    await settle();
    expect([...notes.page.document.querySelectorAll('.note')].map((n) => n.getAttribute('data-id')).sort()).toEqual(['a', 'b']);
  });

  // The notes window's page has the pinned note's typing at once (its list); its host hears of
  // the typing only once it is written, which may come before the delete, after it, or after a
  // spell of failed writes in either order.
  it.each([
    ['the typing written before the delete', 'typing first'],
    ['the delete reaching its host before the typing is written', 'delete first'],
    ['both waiting out a full disk, the typing written first', 'full, typing first'],
    ['both waiting out a full disk, the delete written first', 'full, delete first'],
  ])('a note typed in its pinned note, then deleted in the notes window, is gone: %s', async (_name, order) => {
    const file = notesFile();
    const notes = await windowOn(file, []);
    const pin = await windowOn(file, [notes.fake], 'a');
    notes.fake.reply('plugin:dialog|message', true);
    const full = order.startsWith('full');
    if (full) file.refuse('No space left on device (os error 28)');
    else if (order === 'delete first') file.hold();
    type(pin, '.stik-text', ' tres');
    await vi.advanceTimersByTimeAsync(800);
    await settle();
    if (order === 'typing first') expect(bodies(file.doc)).toEqual({ a: 'uno tres', b: 'dos' });
    (notes.page.document.querySelector('.note[data-id="a"] .danger') as unknown as { click(): void }).click();
    await settle();
    expect(ids(notes)).toEqual(['b']);
    if (full) {
      // The retries come 2 s apart in each window: the one to write first is let through first.
      file.hold();
      file.refuse(null);
      await vi.advanceTimersByTimeAsync(2000);
      await settle();
    }
    if (file.held.length > 0) {
      const first = order.endsWith('typing first') ? pin : notes;
      const i = file.held.findIndex((c) => c.fake === first.fake && c.cmd === 'save_notes');
      if (i >= 0) file.held.splice(i, 1)[0]!.answer();
      await file.drain(settle);
    }
    await vi.advanceTimersByTimeAsync(4000);
    await file.drain(settle);
    expect(bodies(file.doc)).toEqual({ b: 'dos' });
    expect(ids(notes)).toEqual(['b']);
  });
});

describe('the notes page over a file edited by hand', () => {
  it.each([
    ['as the window comes to the front', true],
    ['at the next write', false],
  ])('an existing note edited by hand is shown %s, and the typing after it builds on it', async (_name, focus) => {
    const file = notesFile();
    const notes = await windowOn(file, []);
    byHand(file, (list) => void (list[0]!.body = 'uno editado'));
    if (focus) notes.fake.deliver('window-focus', { focused: true });
    notes.host.page.post({ type: 'mirvane-edit-note', noteId: 'b' });
    await settle();
    type(notes, '.body-field', ' más');
    await vi.advanceTimersByTimeAsync(800);
    await file.drain(settle);
    expect(bodies(file.doc)).toEqual({ a: 'uno editado', b: 'dos más' });
    notes.host.page.post({ type: 'mirvane-edit-note', noteId: 'a' });
    await settle();
    expect(field(notes, '.body-field')).toBe('uno editado');
    type(notes, '.body-field', ' y tres');
    await vi.advanceTimersByTimeAsync(800);
    await file.drain(settle);
    expect(bodies(file.doc)).toEqual({ a: 'uno editado y tres', b: 'dos más' });
  });

  it('a note added by hand without an id is kept by the next write, with an id, and shown', async () => {
    const file = notesFile();
    const notes = await windowOn(file, []);
    byHand(file, (list) => void list.push({ title: 'Garden', body: 'water the roses', color: '#bfdbfe' }));
    notes.host.page.post({ type: 'mirvane-edit-note', noteId: 'b' });
    await settle();
    type(notes, '.body-field', ' más');
    await vi.advanceTimersByTimeAsync(800);
    await file.drain(settle);
    const written = (file.doc as { notes: Note[] }).notes;
    expect(written.map((n) => [n.title, n.body])).toEqual([['A', 'uno'], ['B', 'dos más'], ['Garden', 'water the roses']]);
    expect(new Set(written.map((n) => n.id)).size).toBe(3);
    notes.host.page.post({ type: 'mirvane-edit-note', noteId: written[2]!.id });
    await settle();
    expect(field(notes, '.title-field')).toBe('Garden');
  });
});
