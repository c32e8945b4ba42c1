import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { monitor } from '../shared/testing/fake';
import { testPage } from '../shared/testing/testPage';
import { testApp } from '../shared/testing/testApp';
import { RETRY_MS } from '../shared/pagehost';
import { NOTES_CHANGED } from '../shared/client/commands';
import { NotepadHost, type NotepadMode } from './notepadHost';
import { normalNotes } from './document';

const PATH = '/opt/m/resources/notepad/index.html';
// The notes as the page reads them, and a document of the given notes so read.
const doc = (...notes: Record<string, unknown>[]) => normalNotes({ notes });
const NOTES = doc({ id: '7', title: 'Paleta de piel' }, { id: 'b', title: 'x'.repeat(100) }, { id: 'c', title: '' });

interface Setup {
  mode?: NotepadMode;
  label?: string;
  noteId?: string;
  settings?: Record<string, unknown> | Error;
  win?: { x: number; y: number; width: number; height: number; scale?: number };
  monitors?: ReturnType<typeof monitor>[];
  dock?: { x: number; y: number; width: number; height: number };
}

async function host(s: Setup = {}) {
  const mode = s.mode ?? 'notes';
  const label = s.label ?? (mode === 'notes' ? 'notepad' : 'stikka-1-a');
  const windows = { [label]: { visible: mode !== 'notes', ...(s.win ?? { x: 100, y: 76, width: 420, height: 576 }) } };
  const app = testApp({ label, monitors: s.monitors, windows: s.dock ? { main: s.dock, ...windows } : windows });
  app.fake.reply('get_notepad_asset', PATH).reply('load_notes', NOTES).reply('save_notes', null);
  // As the back end does: the calling window moves and sizes in one step, in physical pixels.
  app.fake.reply('stik_tween_step', (a: Record<string, number>) => {
    Object.assign(app.fake.windows.get(label)!, { x: a.x, y: a.y, width: a.w, height: a.h });
    return null;
  });
  if (s.settings instanceof Error) app.fake.fail('load_config', s.settings.message);
  else app.fake.reply('load_config', { version: 1, theme: 'light', language: 'ja', ...s.settings });
  const page = testPage();
  const h = new NotepadHost(app, app.log, mode, s.noteId ?? (mode === 'stikka' ? 'b' : ''), page.win);
  h.page.attach(page.frame);
  await h.start();
  return { app, page, h, win: app.fake.windows.get(label)! };
}

const settle = () => vi.advanceTimersByTimeAsync(0);

beforeEach(() => vi.useFakeTimers({ now: 1_700_000_000_000 }));
afterEach(() => vi.useRealTimers());

describe('start and handshake', () => {
  it('notes window: address in the settings language, saved position, then load, the settings\' theme and language', async () => {
    const { app, page, h, win } = await host({ settings: { notepadPosition: { x: 300, y: 40 } } });
    expect(h.frame.get()).toEqual({ address: `asset://localhost${PATH}?mirvane=1&lang=ja&_t=1700000000000`, unavailable: false });
    expect([win.x, win.y]).toEqual([300, 40]);
    h.page.frameLoaded();
    page.fromPage({ type: 'mirvane-ready' });
    await settle();
    expect(page.posted.map((p) => p.msg)).toEqual([
      { type: 'mirvane-activate' },
      { type: 'mirvane-load', data: NOTES },
      { type: 'mirvane-theme', theme: 'light' },
      { type: 'mirvane-lang', lang: 'ja' },
    ]);
    expect(win.visible).toBe(false); // shown at the first fit once loaded, or after 2500 ms
    await vi.advanceTimersByTimeAsync(2500);
    expect(win.visible).toBe(true);
    expect(app.log.lines).toEqual([]);
  });

  // The dock [760, 500, 400, 80] has grown or moved under the window's saved place (the notes
  // window) or under where the notes window cascaded it (a pinned note) since.
  it.each<[NotepadMode, Setup, [number, number]]>([
    ['notes', { settings: { notepadPosition: { x: 700, y: 450 } } }, [336, 494]],
    ['stikka', { win: { x: 800, y: 520, width: 300, height: 400 } }, [760, 584]],
  ])('%s: put back over the dock\'s bar, the window goes beside the dock as it is shown', async (mode, setup, place) => {
    const { win } = await host({ mode, ...setup, dock: { x: 760, y: 500, width: 400, height: 80 } });
    await vi.advanceTimersByTimeAsync(2500); // the notes window shows itself at the latest then
    expect([win.x, win.y, win.visible]).toEqual([...place, true]);
  });

  it('pinned note: its id in the address, the settings theme; unreadable settings give es and dark', async () => {
    const a = await host({ mode: 'stikka', noteId: 'n 1' });
    expect(a.h.frame.get().address).toBe(`asset://localhost${PATH}?mirvane=1&stik=n%201&lang=ja&_t=1700000000000`);
    const b = await host({ mode: 'stikka', settings: new Error('disk') });
    b.app.fake.fail('load_notes', 'gone');
    b.page.fromPage({ type: 'mirvane-ready' });
    await settle();
    expect(b.h.frame.get().address).toContain('&lang=es&');
    expect(b.page.messages()).toEqual([
      { type: 'mirvane-load', data: null },
      { type: 'mirvane-theme', theme: 'dark' },
      { type: 'mirvane-lang', lang: 'es' },
    ]);
  });

  it.each(['notes', 'stikka'] as const)('%s: a later ready gets the theme and language stored by then', async (mode) => {
    const { app, page } = await host({ mode });
    page.fromPage({ type: 'mirvane-ready' });
    await settle();
    app.fake.reply('load_config', { version: 1, theme: 'dark', language: 'en' });
    app.fake.deliver('config-updated');
    await settle();
    page.clear();
    page.fromPage({ type: 'mirvane-ready' });
    await settle();
    expect(page.messages().slice(1)).toEqual([{ type: 'mirvane-theme', theme: 'dark' }, { type: 'mirvane-lang', lang: 'en' }]);
    // Unreadable settings at a ready: what the page was last given.
    app.fake.fail('load_config', 'busy');
    page.clear();
    page.fromPage({ type: 'mirvane-ready' });
    await settle();
    expect(page.messages().slice(1)).toEqual([{ type: 'mirvane-theme', theme: 'dark' }, { type: 'mirvane-lang', lang: 'en' }]);
  });

  it('a missing page shows the fallback and the protocol never starts', async () => {
    const app = testApp({ label: 'notepad', windows: { notepad: { visible: false } } });
    app.fake.fail('get_notepad_asset', 'Notepad asset not found').reply('load_config', { version: 1 });
    const h = new NotepadHost(app, app.log, 'notes', '', testPage().win);
    await h.start();
    expect(h.frame.get()).toEqual({ address: null, unavailable: true });
    expect(app.log.lines).toEqual([{ level: 'error', text: '[Notepad] asset error:', error: 'Notepad asset not found' }]);
    await vi.advanceTimersByTimeAsync(2500);
    expect(app.fake.windows.get('notepad')!.visible).toBe(true);
  });

  it('passes theme and language on "config-updated", logs an unreadable settings file', async () => {
    const { app, page } = await host();
    app.fake.reply('load_config', { version: 1, theme: 'dark', language: 'en' });
    app.fake.deliver('config-updated');
    await settle();
    expect(page.messages()).toEqual([{ type: 'mirvane-theme', theme: 'dark' }, { type: 'mirvane-lang', lang: 'en' }]);
    app.fake.fail('load_config', 'broken');
    app.fake.deliver('config-updated');
    await settle();
    expect(page.posted).toHaveLength(2);
    expect(app.log.lines.at(-1)).toMatchObject({ level: 'warn', text: '[Notepad] theme sync error:' });
  });
});

describe('saving and the other notes windows', () => {
  it('announces the notes at once, writes the change on the file as read 800 ms after the last one', async () => {
    const { app, page } = await host();
    page.fromPage({ type: 'mirvane-ready' });
    await settle();
    const one = doc(...NOTES.notes, { id: 1 });
    const two = doc(...NOTES.notes, { id: 1, title: 'a' });
    page.fromPage({ type: 'mirvane-save', base: NOTES, data: one });
    await vi.advanceTimersByTimeAsync(500);
    page.fromPage({ type: 'mirvane-save', base: one, data: two });
    expect(app.fake.emittedOf('stikka-notes-changed')).toEqual([
      { notes: one.notes, origin: 'notepad' },
      { notes: two.notes, origin: 'notepad' },
    ]);
    await vi.advanceTimersByTimeAsync(799);
    expect(app.fake.callsOf('save_notes')).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(app.fake.callsOf('save_notes')).toEqual([{ data: two, base: NOTES }]);
    // Its own echo is not passed back to the notes window's page.
    expect(page.messages('mirvane-notes')).toEqual([]);

    app.fake.fail('save_notes', 'disk full');
    const three = { ...two, other: 1 };
    page.fromPage({ type: 'mirvane-save', base: two, data: three, final: true });
    await settle();
    expect(app.log.lines).toEqual([{ level: 'warn', text: '[Notepad] save_notes error:', error: 'disk full' }]);
    // It waits in the host and is written once the file can be.
    app.fake.reply('save_notes', null);
    await vi.advanceTimersByTimeAsync(RETRY_MS);
    expect(app.fake.callsOf('save_notes').slice(-1)).toEqual([{ data: three, base: two }]);
    await vi.advanceTimersByTimeAsync(10 * RETRY_MS);
    expect(app.fake.callsOf('save_notes')).toHaveLength(3);
  });

  it('a write refused because the notes changed is made on them, and the page is given them', async () => {
    const { app, page } = await host();
    page.fromPage({ type: 'mirvane-ready' });
    await settle();
    // Another window added a note and changed the title of 7 since; this one edits b's body.
    const theirs = doc({ ...NOTES.notes[0]!, title: 'Piel', updated: 5 }, ...NOTES.notes.slice(1), { id: 'd', title: 'Nueva' });
    app.fake.reply('load_notes', theirs);
    app.fake.reply('save_notes', (a: { base: unknown }) => {
      if (JSON.stringify(a.base) !== JSON.stringify(theirs)) throw NOTES_CHANGED;
      return null;
    });
    const mine = doc(NOTES.notes[0]!, { ...NOTES.notes[1]!, body: 'typed', updated: 9 }, NOTES.notes[2]!);
    page.fromPage({ type: 'mirvane-save', base: NOTES, data: mine, immediate: true });
    await settle();
    const both = doc(theirs.notes[0]!, mine.notes[1]!, ...theirs.notes.slice(2));
    expect(app.fake.callsOf('save_notes')).toEqual([{ data: mine, base: NOTES }, { data: both, base: theirs }]);
    expect(page.messages('mirvane-notes')).toEqual([{ type: 'mirvane-notes', notes: both.notes }]);
  });

  it.each(['notes', 'stikka'] as const)('%s: another window\'s write and a hand edit found as the window comes to the front are given to the page, and built on', async (mode) => {
    const { app, page } = await host({ mode });
    page.fromPage({ type: 'mirvane-ready' });
    await settle();
    const written = doc({ ...NOTES.notes[0]!, title: 'Piel', updated: 5 }, ...NOTES.notes.slice(1));
    app.fake.deliver('notes-updated', written);
    const byHand = doc({ ...written.notes[0]!, body: 'by hand' }, ...written.notes.slice(1));
    app.fake.reply('load_notes', byHand);
    app.fake.deliver('window-focus', { focused: true });
    await settle();
    expect(page.messages('mirvane-notes')).toEqual([
      { type: 'mirvane-notes', notes: written.notes },
      { type: 'mirvane-notes', notes: byHand.notes },
    ]);
    const mine = doc(...byHand.notes, { id: 'd', updated: 9 });
    page.fromPage({ type: 'mirvane-save', base: byHand, data: mine, immediate: true });
    await settle();
    expect(app.fake.callsOf('save_notes')).toEqual([{ data: mine, base: byHand }]);
  });

  it('after a failed read the page\'s changes wait, and are made on the notes once they read', async () => {
    const { app, page } = await host();
    app.fake.fail('load_notes', 'Input/output error (os error 5)');
    page.fromPage({ type: 'mirvane-ready' });
    await settle();
    expect(page.messages('mirvane-load')).toEqual([{ type: 'mirvane-load', data: null }]);
    const empty = doc();
    const added = doc({ id: 'new', body: 'typed' });
    page.fromPage({ type: 'mirvane-save', base: empty, data: added, immediate: true });
    await settle();
    expect(app.fake.callsOf('save_notes')).toEqual([]);
    app.fake.reply('load_notes', NOTES);
    await vi.advanceTimersByTimeAsync(RETRY_MS);
    const both = doc(...NOTES.notes, added.notes[0]!);
    expect(app.fake.callsOf('save_notes')).toEqual([{ data: both, base: NOTES }]);
    expect(page.messages('mirvane-notes')).toEqual([{ type: 'mirvane-notes', notes: both.notes }]);
    expect(app.log.lines.map((l) => [l.text, l.error])).toEqual([
      ['[Notepad] load_notes error:', 'Input/output error (os error 5)'],
      ['[Notepad] save_notes error:', 'Input/output error (os error 5)'],
    ]);
  });

  it('a pinned note gets its own echo; the notes window only the others\'', async () => {
    const pinned = await host({ mode: 'stikka' });
    pinned.page.fromPage({ type: 'mirvane-save', data: { notes: ['mine'] } });
    await settle();
    pinned.app.fake.deliver('stikka-notes-changed', { notes: ['other'], origin: 'notepad' });
    pinned.app.fake.deliver('stikka-notes-changed', { notes: 'not a list', origin: 'notepad' });
    expect(pinned.page.messages('mirvane-notes')).toEqual([{ type: 'mirvane-notes', notes: ['mine'] }, { type: 'mirvane-notes', notes: ['other'] }]);

    const notes = await host();
    notes.app.fake.deliver('stikka-notes-changed', { notes: ['from a pin'], origin: 'stikka-1-a' });
    notes.app.fake.deliver('stikka-notes-changed', { notes: ['own'], origin: 'notepad' });
    expect(notes.page.messages('mirvane-notes')).toEqual([{ type: 'mirvane-notes', notes: ['from a pin'] }]);
  });

  it('a pinned note that closes writes what still waits first', async () => {
    const { app, page } = await host({ mode: 'stikka' });
    page.fromPage({ type: 'mirvane-save', base: NOTES, data: doc(...NOTES.notes, { id: 'd' }) });
    page.fromPage({ type: 'stik-closed' });
    await settle();
    const order = app.fake.calls.map((c) => c.cmd).filter((c) => c === 'save_notes' || c === 'plugin:window|close');
    expect(order).toEqual(['save_notes', 'plugin:window|close']);
    expect(app.fake.windows.has('stikka-1-a')).toBe(false);
  });

  // The shell asks before the window goes, however it goes: the page's newest edit is written,
  // or, from a page that does not answer in time, what the host already holds.
  it.each([
    ['the page sends its newest edit and answers', true, doc({ id: 1, body: 'milk eggs bread' }), 0],
    ['the page does not answer', false, doc({ id: 1, body: 'milk' }), 300],
  ])('before the window goes: %s', async (_name, answers, written, waitMs) => {
    const { app, page, h } = await host();
    app.fake.reply('load_notes', null);
    h.page.frameLoaded();
    page.fromPage({ type: 'mirvane-ready' });
    await settle();
    page.fromPage({ type: 'mirvane-save', base: doc(), data: doc({ id: 1, body: 'milk' }) });
    await settle();
    let gone = false;
    const closing = app.fake.closing('close').then(() => (gone = true));
    await settle();
    expect(page.messages('mirvane-flush')).toEqual([{ type: 'mirvane-flush' }]);
    if (answers) {
      page.fromPage({ type: 'mirvane-save', base: doc({ id: 1, body: 'milk' }), data: doc({ id: 1, body: 'milk eggs bread' }), final: true });
      page.fromPage({ type: 'mirvane-flushed' });
    }
    await vi.advanceTimersByTimeAsync(waitMs);
    await closing;
    expect(gone).toBe(true);
    expect(app.fake.callsOf('save_notes')).toEqual([{ data: written, base: null }]);
    h.dispose();
    expect(app.fake.closingStepCount).toBe(0);
  });

  it('relays edit requests both ways', async () => {
    const { app, page } = await host({ mode: 'stikka' });
    page.fromPage({ type: 'stik-edit-note', noteId: 7 });
    page.fromPage({ type: 'stik-edit-note', noteId: '' });
    await settle();
    expect(app.fake.emittedOf('mirvane-edit-note')).toEqual([{ noteId: '7' }]);
    expect(page.messages('mirvane-edit-note')).toEqual([{ type: 'mirvane-edit-note', noteId: '7' }]);
  });
});

describe('the notes window fits its height', () => {
  it('before it is shown: sized at once, no at-max notice; the next message without a change sends it', async () => {
    const { app, page, win } = await host();
    page.fromPage({ type: 'mirvane-ready' });
    await settle();
    page.clear();
    page.fromPage({ type: 'mirvane-size', h: 2000 });
    await settle();
    expect([win.height, win.visible]).toEqual([994, true]);
    expect(page.posted).toEqual([]);
    page.fromPage({ type: 'mirvane-size', h: 2000 });
    await settle();
    expect(page.messages()).toEqual([{ type: 'mirvane-atmax', on: true }]);
    expect(app.fake.callsOf('plugin:window|set_size')).toHaveLength(1);
  });

  it('once shown: animates to the room and says at-max when the animation ends', async () => {
    const { page, win } = await host();
    await vi.advanceTimersByTimeAsync(2500); // shown by the fallback timer
    page.fromPage({ type: 'mirvane-size', h: 2000 });
    await vi.advanceTimersByTimeAsync(40);
    expect(win.height).toBeGreaterThan(576);
    expect(win.height).toBeLessThan(994);
    expect(page.messages('mirvane-atmax')).toEqual([]);
    await vi.advanceTimersByTimeAsync(320);
    expect(win.height).toBe(994);
    expect(page.messages('mirvane-atmax')).toEqual([{ type: 'mirvane-atmax', on: true }]);
    page.fromPage({ type: 'mirvane-size', h: 300, ink: true });
    await vi.advanceTimersByTimeAsync(400);
    expect(win.height).toBe(400);
    expect(page.messages('mirvane-atmax')).toEqual([{ type: 'mirvane-atmax', on: true }, { type: 'mirvane-atmax', on: false }]);
  });

  it('above the dock it grows to 4 px above it, and gives way down to its least height', async () => {
    const { app, page, win } = await host({ win: { x: 100, y: 0, width: 420, height: 576 } });
    app.fake.addWindow('main', { x: 200, y: 540, width: 300, height: 80 });
    page.fromPage({ type: 'mirvane-size', h: 2000 });
    await settle();
    expect(win.height).toBe(536);
    app.fake.windows.get('main')!.y = 300;
    page.fromPage({ type: 'mirvane-size', h: 2000 });
    await settle();
    expect(win.height).toBe(416);
  });

  it('a page that is not loaded yet does not show the window', async () => {
    const { page, win } = await host();
    page.fromPage({ type: 'mirvane-size', h: 700 });
    await settle();
    expect([win.height, win.visible]).toEqual([700, false]);
  });
});

describe('pinning a note', () => {
  async function pinFrom(win: Setup['win'], ids: string[], existing: string[] = []) {
    const s = await host({ win });
    for (const l of existing) s.app.fake.addWindow(l);
    for (const id of ids) {
      s.page.fromPage({ type: 'mirvane-stikka', noteId: id });
      await settle();
    }
    return s;
  }
  const created = (s: Awaited<ReturnType<typeof host>>) =>
    s.app.fake.callsOf('plugin:webview|create_webview_window').map((a) => a.options as Record<string, unknown>);

  it('cascades from the notes window, 28 px further each, the ninth at the first place', async () => {
    const s = await pinFrom({ x: 100, y: 76, width: 420, height: 576 }, ['7', 'b', 'c', 'c', 'c', 'c', 'c', 'c', 'c']);
    const made = created(s);
    expect(made.map((r) => [r.x, r.y])).toEqual([
      [140, 106], [168, 134], [196, 162], [224, 190], [252, 218], [280, 246], [308, 274], [336, 302], [140, 106],
    ]);
    expect(made[0]).toMatchObject({ url: 'index.html?window=stikka&note=7', title: '📌 Paleta de piel', width: 300, height: 400, visible: true });
    expect(made[1]!.title).toBe('📌 ' + 'x'.repeat(60));
    expect(made[2]!.title).toBe('📌 Stikka');
    expect(new Set(made.map((r) => r.label)).size).toBe(9);
    expect(String(made[0]!.label)).toMatch(/^stikka-[0-9a-z]+-[0-9a-z]+$/);
  });

  it('near the right edge the pinned note ends 2 px inside the monitor', async () => {
    const s = await pinFrom({ x: 1700, y: 76, width: 420, height: 576 }, ['7']);
    expect(created(s).map((r) => [r.x, r.y])).toEqual([[1618, 106]]);
  });

  it('an id that is not in the notes opens nothing; unreadable notes pin with the default title', async () => {
    const s = await pinFrom(undefined, ['zz', '']);
    expect(created(s)).toEqual([]);
    s.app.fake.fail('load_notes', 'unreadable');
    s.page.fromPage({ type: 'mirvane-stikka', noteId: 'whatever' });
    await settle();
    expect(created(s).map((r) => r.title)).toEqual(['📌 Stikka']);
  });
});

describe('a pinned note moves and sizes itself', () => {
  const PIN = { x: 400, y: 300, width: 300, height: 400 };
  const steps = (s: Awaited<ReturnType<typeof host>>) => s.app.fake.callsOf('stik_tween_step');

  it('the first size request only sets size and position, clamped', async () => {
    const s = await host({ mode: 'stikka', win: PIN });
    s.page.fromPage({ type: 'stik-size', w: 50, h: 2000 });
    await settle();
    expect([s.win.x, s.win.y, s.win.width, s.win.height]).toEqual([400, 178, 120, 900]);
    expect(steps(s)).toEqual([]);
    expect(s.page.messages('mirvane-stikanchor')).toEqual([]);
  });

  it('maximising tweens with the overshooting curve through stik_tween_step; restoring goes back', async () => {
    const s = await host({ mode: 'stikka', win: PIN, monitors: [monitor(0, 0, 3840, 2160, 2)] });
    s.win.scale = 2;
    s.win.x = 800; s.win.y = 600; s.win.width = 600; s.win.height = 800;
    s.page.fromPage({ type: 'stik-size', w: 300, h: 400 });
    await settle();
    s.page.fromPage({ type: 'stik-size', w: 600, h: 900, max: true, hAnim: true });
    await settle();
    expect(s.page.messages('mirvane-stikanchor')).toEqual([{ type: 'mirvane-stikanchor', ax: 'l', ay: 't' }]);
    await vi.advanceTimersByTimeAsync(300);
    const out = steps(s);
    // Kept inside the monitor (1080 logical px high): the target is (400, 178) 600 x 900. The
    // first step runs at once, at progress 0.03, in physical pixels.
    expect(out[0]).toEqual({ x: 800, y: 572, w: 666, h: 910 });
    expect(Math.max(...out.map((a) => a.w as number))).toBeGreaterThan(1200); // the overshoot
    expect(out.at(-1)).toEqual({ x: 800, y: 356, w: 1200, h: 1800 });
    const count = out.length;
    await vi.advanceTimersByTimeAsync(100);
    expect(steps(s)).toHaveLength(count); // the tween has ended

    s.page.fromPage({ type: 'stik-size', w: 300, h: 400, max: false, hAnim: true });
    await vi.advanceTimersByTimeAsync(400);
    expect(steps(s).at(-1)).toEqual({ x: 800, y: 600, w: 600, h: 800 });
  });

  it('a maximise sent right behind the first size is carried out after it, with its anchor', async () => {
    const s = await host({ mode: 'stikka', win: PIN });
    s.page.fromPage({ type: 'stik-size', w: 300, h: 400 });
    s.page.fromPage({ type: 'stik-size', w: 600, h: 900, max: true, hAnim: true });
    await vi.advanceTimersByTimeAsync(300);
    expect(s.page.messages('mirvane-stikanchor')).toEqual([{ type: 'mirvane-stikanchor', ax: 'l', ay: 't' }]);
    expect(steps(s).at(-1)).toEqual({ x: 400, y: 178, w: 600, h: 900 });
  });

  it('a maximised note that is dragged stays where it was dragged to when restored', async () => {
    const s = await host({ mode: 'stikka', win: PIN });
    s.page.fromPage({ type: 'stik-size', w: 300, h: 400 });
    await settle();
    s.page.fromPage({ type: 'stik-size', w: 600, h: 900, max: true });
    await vi.advanceTimersByTimeAsync(300);
    s.page.fromPage({ type: 'stik-drag' });
    await settle();
    expect([s.win.x, s.win.y]).toEqual([400, 178]);
    s.win.x = 1000; s.win.y = 100; // where the window manager's drag left it
    s.page.fromPage({ type: 'stik-size', w: 300, h: 400, max: false });
    await vi.advanceTimersByTimeAsync(400);
    expect(steps(s).at(-1)).toEqual({ x: 1000, y: 100, w: 300, h: 400 });
  });

  it('passes focus loss and the magnifier; a failed magnifier start falls back to the page\'s picker', async () => {
    const s = await host({ mode: 'stikka', win: PIN });
    s.app.fake.reply('lupa_start', null).reply('lupa_stop', null);
    s.app.fake.deliver('window-focus', { focused: true });
    s.app.fake.deliver('window-focus', { focused: false });
    s.page.fromPage({ type: 'mirvane-lupa', on: true, once: true });
    await settle();
    expect(s.app.fake.callsOf('lupa_start')).toEqual([{ x: 400, y: 300, w: 300, h: 400, once: true, target: 'stikka-1-a' }]);
    s.app.fake.deliver('lupa-state', { on: true });
    s.app.fake.deliver('lupa-capture', { hex: '#12AB3F' });
    s.page.fromPage({ type: 'mirvane-lupa', on: false });
    s.app.fake.fail('lupa_start', 'no thread');
    s.page.fromPage({ type: 'mirvane-lupa' });
    await settle();
    expect(s.page.messages()).toEqual([
      { type: 'mirvane-blur' },
      { type: 'lupa-state', on: true },
      { type: 'lupa-capture', hex: '#12AB3F' },
      { type: 'mirvane-lupa-fallback' },
    ]);
    expect(s.app.fake.callsOf('lupa_stop')).toHaveLength(1);
    expect(s.app.log.lines).toEqual([{ level: 'warn', text: '[Notepad] lupa_start falló → fallback EyeDropper:', error: 'no thread' }]);
  });
});
