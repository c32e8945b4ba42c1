// The installed palette page in the palette, the collector and the pinned palette, each with its
// real host, over one palettes file: the palette removes one colour and renames its palette, the
// collector removes another and picks a new one, in every order against the back end's answers
// and against the hosts' messages on their way to their pages, while writes succeed, while the
// folder refuses them, and while the file cannot be read at all. Every change is kept, in the
// file and on every window's screen.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { DocumentFile, FakeBridge } from '../shared/testing/fake';
import { closeAll, installedPage, type InstalledPage } from '../shared/testing/installedPage';
import { testApp } from '../shared/testing/testApp';
import { PALETTES_CHANGED } from '../shared/client/commands';
import { RETRY_MS } from '../shared/pagehost';
import { PaletteHost } from './paletteHost';
import type { PaletteMode } from './modes';

const PATH = '/opt/m/resources/palette/index.html';
const LABEL: Record<PaletteMode, string> = { main: 'palette', pod: 'recolector', pin: 'orlet' };
const QUERY: Record<PaletteMode, string> = { main: '?mirvane=1&lang=en', pod: '?mirvane=1&pod=1&lang=en', pin: '?mirvane=1&pin=1&lang=en' };

const [A, B, C, D, X] = ['#AA0000', '#00BB00', '#0000CC', '#DDDD00', '#123456'];
const FILE = { rev: 10, active: 'p-1', palettes: [{ id: 'p-1', name: 'Skin', colors: [A, B, C, D] }, { id: 'p-2', name: 'Sky', colors: ['#87CEEB'] }] };

interface Window {
  mode: PaletteMode;
  fake: FakeBridge;
  host: PaletteHost;
  page: InstalledPage;
}

const open: Window[] = [];
beforeEach(() => vi.useFakeTimers({ now: 1_700_000_000_000 }));
afterEach(() => {
  closeAll(open);
  vi.useRealTimers();
});

// Lets every message and call that needs no answer from the test run its course.
const settle = async () => {
  for (let i = 0; i < 6; i++) await vi.advanceTimersByTimeAsync(0);
};

async function windowOn(file: DocumentFile, mode: PaletteMode): Promise<Window> {
  const label = LABEL[mode];
  const fake = new FakeBridge({ label, windows: { [label]: { x: 100, y: 100, width: 544, height: 400 } } });
  file.join(fake);
  fake.reply('get_palette_asset', PATH).reply('load_config', { version: 1, language: 'en' });
  const app = testApp(fake);
  const page = installedPage('palette', QUERY[mode]);
  const host = new PaletteHost(app, app.log, mode, page.hostWindow);
  host.page.attach(page.frame);
  const w = { mode, fake, host, page };
  open.push(w);
  await host.start();
  page.start();
  return w;
}

// The windows once each page has loaded its document.
async function loaded(windows: Window[]): Promise<Window[]> {
  for (let i = 0; i < 20 && windows.some((w) => w.page.document.documentElement.dataset.loaded !== '1'); i++) {
    await settle();
    for (const w of windows) while (w.page.deliver()) await settle();
  }
  return windows;
}

// What a window's page shows of the first palette: its name and its colours.
function shown(w: Window): { name: string; colors: string[] } {
  const d = w.page.document;
  const colors = [...d.querySelectorAll('.sw')].map((e) => e.getAttribute('aria-label')!);
  if (w.mode === 'main') {
    const tab = d.querySelector('.tab.active, .tab-input') as unknown as { textContent: string; value?: string; tagName: string };
    return { name: tab.tagName === 'INPUT' ? tab.value! : tab.textContent, colors };
  }
  const head = d.querySelector('h1')!.textContent!;
  return { name: w.mode === 'pod' ? head.split(' · ')[1]! : head.replace('📌 ', ''), colors };
}

function click(w: Window, selector: string, event = 'click'): void {
  const el = w.page.document.querySelector(selector) as unknown as { dispatchEvent(e: unknown): void } | null;
  if (!el) throw new Error(`${w.mode}: no ${selector}`);
  el.dispatchEvent(new w.page.window.MouseEvent(event, { bubbles: true }));
}

// The user's steps in each window, in order.
function removal(hex: string) {
  return (w: Window) => {
    click(w, `.sw[aria-label="${hex}"]`);
    click(w, `.sw[aria-label="${hex}"] .x`);
  };
}
function typeName(name: string) {
  return (w: Window) => {
    click(w, '.tab.active', 'dblclick');
    const field = w.page.document.querySelector('.tab-input') as unknown as { value: string; focus(): void };
    field.focus();
    field.value = name;
  };
}
function pick(hex: string) {
  return (w: Window) => w.fake.deliver('lupa-capture', { hex });
}
// (Each step more multiplies the orders: two windows' three steps give some sixty.)

// The folder as the windows find it: writable; refusing every write (read-only, or full) from
// their first change until it is mended; or with a folder in the file's place from before they
// open until it is mended, so the windows start from nothing.
type Ground = 'writable' | 'refusing' | 'unreadable';

interface Run {
  // How many options each step had.
  branching: number[];
  file: unknown;
  screens: { name: string; colors: string[] }[];
}

const NAME = 'Skin tones';
const STEPS: Record<Ground, [((w: Window) => void)[], ((w: Window) => void)[]]> = {
  writable: [[removal(A), typeName(NAME)], [removal(B)]],
  refusing: [[removal(A), typeName(NAME)], [removal(B)]],
  unreadable: [[typeName(NAME)], [pick(X)]],
};
// The first palette as every window must end up showing it, and the file holding it.
const WANT: Record<Ground, { name: string; colors: string[] }> = {
  writable: { name: NAME, colors: [C, D] },
  refusing: { name: NAME, colors: [C, D] },
  // The changes made on the window's own first palette are made on the file's.
  unreadable: { name: NAME, colors: [A, B, C, D, X] },
};

// One run: the windows' steps, the back end's answers and the hosts' messages to their pages in
// the order `choices` picks (the first option past its end), the folder mended as one more step
// once the windows are done; then the palette's name field is left with Enter and time passes.
async function run(ground: Ground, choices: number[]): Promise<Run> {
  const file = new DocumentFile({ load: 'load_palettes', save: 'save_palettes', changed: PALETTES_CHANGED, updated: 'palettes-updated' },
    structuredClone(FILE));
  if (ground === 'unreadable') file.refuse('Is a directory (os error 21)', true);
  const windows = await loaded([await windowOn(file, 'main'), await windowOn(file, 'pod'), await windowOn(file, 'pin')]);
  const [palette, collector] = windows;
  file.hold();
  if (ground === 'refusing') file.refuse('Read-only file system (os error 30)');
  const steps = [
    { w: palette!, todo: [...STEPS[ground][0]] },
    { w: collector!, todo: [...STEPS[ground][1]] },
  ];
  let mended = ground === 'writable';
  const branching: number[] = [];
  for (let n = 0; ; n++) {
    const options: (() => void)[] = [];
    for (const s of steps) if (s.todo.length > 0) options.push(() => s.todo.shift()!(s.w));
    for (const call of file.held) options.push(() => file.held.splice(file.held.indexOf(call), 1)[0]!.answer());
    // The hosts' messages cross a window's next step only while it has one.
    for (const s of steps) if (s.w.page.waiting > 0 && s.todo.length > 0) options.push(() => void s.w.page.deliver());
    if (!mended && steps.every((s) => s.todo.length === 0)) options.push(() => { mended = true; file.refuse(null); });
    if (options.length === 0) break;
    if (n > 200) throw new Error(`no end after 200 steps: ${JSON.stringify(branching.slice(-20))}`);
    branching.push(options.length);
    options[Math.min(choices[n] ?? 0, options.length - 1)]!();
    await settle();
    for (const w of windows) {
      if (steps.some((s) => s.w === w && s.todo.length > 0)) continue;
      while (w.page.deliver()) await settle();
    }
  }
  // The user leaves the name field; what still waits is tried again.
  palette!.page.document.querySelector('.tab-input')?.dispatchEvent(new palette!.page.window.KeyboardEvent('keydown', { key: 'Enter' }));
  for (let round = 0; round < 10; round++) {
    for (const w of windows) while (w.page.deliver()) await settle();
    await file.drain(settle);
    await vi.advanceTimersByTimeAsync(RETRY_MS);
  }
  return { branching, file: file.doc, screens: windows.map(shown) };
}

// Every sequence of choices, each run telling how many options its steps had.
async function everyOrder(ground: Ground, check: (r: Run) => void, most = 1000): Promise<number> {
  let choices: number[] = [];
  for (let runs = 1; ; runs++) {
    const r = await run(ground, choices);
    check(r);
    closeAll(open);
    let i = r.branching.length - 1;
    const taken = r.branching.map((_, k) => Math.min(choices[k] ?? 0, r.branching[k]! - 1));
    while (i >= 0 && taken[i]! >= r.branching[i]! - 1) i--;
    if (i < 0) return runs;
    if (runs >= most) throw new Error(`more than ${most} orders`);
    choices = [...taken.slice(0, i), taken[i]! + 1];
  }
}

describe('three palette windows over one palettes file', () => {
  it.each<Ground>(['writable', 'refusing', 'unreadable'])('every change is kept, in every order, %s', async (ground) => {
    const want = WANT[ground];
    const runs = await everyOrder(ground, (r) => {
      const order = JSON.stringify(r.branching);
      const saved = r.file as typeof FILE;
      const first = saved.palettes.find((p) => p.id === 'p-1')!;
      expect({ name: first.name, colors: first.colors }, order).toEqual(want);
      expect(saved.palettes.find((p) => p.id === 'p-2')?.colors, order).toEqual(['#87CEEB']);
      for (const screen of r.screens) expect({ ...screen, colors: screen.colors.slice(-want.colors.length) }, order).toEqual(want);
    });
    expect(runs).toBeGreaterThan(1);
  }, 600_000);
});

describe('a click under way in a palette window', () => {
  // A press on a selected colour's ✕ while something would draw the page anew: the ✕ pressed
  // stays what the release lands on, so the click removes the colour.
  it.each<[string, (palette: Window, collector: Window) => Promise<void>, string[]]>([
    ['the notice going', async () => void (await vi.advanceTimersByTimeAsync(1800)), [B, C, D]],
    ["another window's removal coming in", async (palette, collector) => {
      removal(D)(collector);
      await settle();
      while (palette.page.deliver()) await settle();
    }, [B, C]],
  ])('keeps the element pressed through %s', async (_name, meanwhile, colors) => {
    const file = new DocumentFile({ load: 'load_palettes', save: 'save_palettes', changed: PALETTES_CHANGED, updated: 'palettes-updated' },
      structuredClone(FILE));
    const [palette, collector] = await loaded([await windowOn(file, 'main'), await windowOn(file, 'pod')]);
    // A picked again: selected, with the notice that it is there already.
    pick(A)(palette!);
    await settle();
    while (palette!.page.deliver()) await settle();
    expect(palette!.page.document.querySelector('.toast')).not.toBeNull();
    const x = palette!.page.document.querySelector(`.sw[aria-label="${A}"] .x`)!;
    click(palette!, `.sw[aria-label="${A}"] .x`, 'mousedown');
    await meanwhile(palette!, collector!);
    expect(x.isConnected).toBe(true);
    click(palette!, `.sw[aria-label="${A}"] .x`, 'mouseup');
    click(palette!, `.sw[aria-label="${A}"] .x`);
    for (let i = 0; i < 5; i++) {
      await file.drain(settle);
      for (const w of [palette!, collector!]) while (w.page.deliver()) await settle();
    }
    expect((file.doc as typeof FILE).palettes[0]!.colors).toEqual(colors);
    expect(shown(palette!).colors).toEqual(colors);
  });
});

describe('a palettes file edited by hand while the palette is open', () => {
  const paletteFile = () => new DocumentFile({ load: 'load_palettes', save: 'save_palettes', changed: PALETTES_CHANGED, updated: 'palettes-updated' },
    structuredClone(FILE));
  const tabs = (w: Window) => [...w.page.document.querySelectorAll('.tab:not(.add)')].map((t) => t.textContent);
  const names = (file: DocumentFile) => (file.doc as typeof FILE).palettes.map((p) => p.name);
  async function removeFirst(file: DocumentFile, palette: Window): Promise<void> {
    removal(A)(palette);
    for (let i = 0; i < 5; i++) {
      await file.drain(settle);
      while (palette.page.deliver()) await settle();
    }
  }

  // The file as an editor leaves it: the revision untouched.
  async function editedWhileOpen(edit: (palettes: Record<string, unknown>[]) => void): Promise<[DocumentFile, Window]> {
    const file = paletteFile();
    const [palette] = await loaded([await windowOn(file, 'main')]);
    const doc = structuredClone(file.doc) as { palettes: Record<string, unknown>[] };
    edit(doc.palettes);
    file.doc = doc;
    return [file, palette!];
  }

  it.each<[string, (palettes: Record<string, unknown>[]) => void, string[]]>([
    ['a palette renamed', (list) => void (list[1]!.name = 'Heaven'), ['Skin', 'Heaven']],
    ['a palette added without an id', (list) => void list.push({ name: 'Garden', colors: ['#BFDBFE'] }), ['Skin', 'Sky', 'Garden']],
    ['a palette copied with its id', (list) => void list.push({ ...list[1]!, name: 'Sky copy' }), ['Skin', 'Sky', 'Sky copy']],
  ])('%s is shown as the window comes to the front, and kept by the next change', async (_name, edit, want) => {
    const [file, palette] = await editedWhileOpen(edit);
    palette.fake.deliver('window-focus', { focused: true });
    await settle();
    while (palette.page.deliver()) await settle();
    expect(tabs(palette).slice(0, want.length)).toEqual(want);
    await removeFirst(file, palette);
    expect(names(file)).toEqual(want);
    expect((file.doc as typeof FILE).palettes[0]!.colors).toEqual([B, C, D]);
    expect(new Set((file.doc as typeof FILE).palettes.map((p) => p.id)).size).toBe(want.length);
  });

  it.each<[string, (palettes: Record<string, unknown>[]) => void, string[]]>([
    ['a palette added without an id', (list) => void list.unshift({ name: 'Garden', colors: ['#BFDBFE'] }), ['Garden', 'Skin', 'Sky']],
    ['a palette copied with its id', (list) => void list.push({ ...list[0]!, name: 'Skin copy' }), ['Skin', 'Sky', 'Skin copy']],
  ])('%s while the window is in front is kept by the next change', async (_name, edit, want) => {
    const [file, palette] = await editedWhileOpen(edit);
    await removeFirst(file, palette);
    expect(names(file)).toEqual(want);
  });
});
