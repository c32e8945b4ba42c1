// The installed notes page as it runs in its frame, in a window of its own, with a host made of
// the real save queue over a notes file: two windows' edits of the same document, one window's
// save still waiting when the other's list comes in.
import { Window } from 'happy-dom';
import { afterEach, describe, expect, it } from 'vitest';
import { readFileSync } from 'node:fs';
import { SaveQueue, readSave } from '../shared/pagehost/save';

const HTML = readFileSync(new URL('../../../resources/notepad/index.html', import.meta.url), 'utf8');
const SCRIPT = HTML.slice(HTML.lastIndexOf('<script>') + '<script>'.length, HTML.lastIndexOf('</script>'));
const HOST_ORIGIN = 'app://localhost';

interface Note { id: string; title: string; body: string; updated: number }

const opened: Window[] = [];
afterEach(() => {
  for (const w of opened.splice(0)) w.happyDOM.abort();
});

// One page: its window's document, and a host that stores what it sends in `file` through a
// save queue, as the notes host does.
function page(file: { doc: { notes: Note[] } }, stik?: string) {
  const win = new Window({ url: 'app://localhost/' });
  opened.push(win);
  win.document.body.innerHTML = '<div id="root"></div>';
  Object.defineProperty(win.document, 'fonts', { value: { ready: new Promise(() => {}) } });
  const queue = new SaveQueue((doc) => { file.doc = structuredClone(doc) as typeof file.doc; });
  const listeners: ((e: unknown) => void)[] = [];
  const parent = {
    postMessage(msg: { type: string; data?: unknown; immediate?: boolean; final?: boolean }) {
      const save = msg.type === 'mirvane-save' ? readSave(msg) : null;
      if (save) queue.push(structuredClone(save.data), save.urgent);
    },
  };
  const frame = new Proxy(win, {
    get(target, key) {
      if (key === 'parent') return parent;
      if (key === 'addEventListener') {
        return (type: string, fn: (e: unknown) => void) =>
          type === 'message' ? listeners.push(fn) : target.addEventListener(type, fn as never);
      }
      const v = Reflect.get(target, key);
      return typeof v === 'function' ? v.bind(target) : v;
    },
  });
  const search = `?mirvane=1&lang=en${stik ? `&stik=${stik}` : ''}`;
  new Function('window', 'document', 'location', 'innerWidth', 'innerHeight', 'requestAnimationFrame', SCRIPT)(
    frame, win.document, { search }, 300, 400, (fn: () => void) => setTimeout(fn, 0));
  const post = (data: unknown) => listeners.forEach((l) => l({ source: parent, origin: HOST_ORIGIN, data }));
  post({ type: 'mirvane-load', data: structuredClone(file.doc) });
  return {
    post,
    queue,
    type(selector: string, text: string) {
      const el = win.document.querySelector(selector) as unknown as { value: string; dispatchEvent(e: unknown): void };
      el.value += text;
      el.dispatchEvent(new win.Event('input'));
    },
  };
}

const body = (doc: { notes: Note[] }, id: string) => doc.notes.find((n) => n.id === id)?.body;

describe('the notes page beside another window of the same notes', () => {
  it.each([
    ['the notes window', undefined, 'a', '.body-field'],
    ['a pinned note', 'a', 'a', '.stik-text'],
  ])('%s with its save still waiting takes the other window\'s change into it', async (_name, stik, mine, field) => {
    const file = { doc: { notes: [
      { id: 'a', title: 'A', body: 'uno', updated: 1 },
      { id: 'b', title: 'B', body: 'dos', updated: 1 },
    ] } };
    const p = page(file, stik);
    if (!stik) p.post({ type: 'mirvane-edit-note', noteId: mine });
    p.type(field, ' tres');
    expect(p.queue.hasWaiting).toBe(true);

    // The other window writes its own note meanwhile, and its list comes in.
    const theirs = { ...file.doc.notes[1], body: 'dos cuatro', updated: Date.now() + 60_000 };
    file.doc = { notes: [file.doc.notes[0], theirs] };
    p.post({ type: 'mirvane-notes', notes: structuredClone(file.doc.notes) });
    await p.queue.flush();

    expect([body(file.doc, 'a'), body(file.doc, 'b')]).toEqual(['uno tres', 'dos cuatro']);
  });

  it('a list with nothing newer here is taken without a save of its own', async () => {
    const file = { doc: { notes: [{ id: 'a', title: 'A', body: 'uno', updated: 1 }] } };
    const p = page(file);
    const theirs = { ...file.doc.notes[0], body: 'uno dos', updated: 2 };
    p.post({ type: 'mirvane-notes', notes: [theirs] });
    expect(p.queue.hasWaiting).toBe(false);
  });
});
