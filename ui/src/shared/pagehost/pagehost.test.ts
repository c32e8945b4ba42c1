import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { addressOrigin, pageAddress, pageLanguage, reloadAddress } from './address';
import { PAGE_FLUSH_MS, PageHost, type MessageEventLike } from './host';
import { testPage, type TestPage } from '../testing/testPage';
import { asPageMessage, type PageMessage } from './messages';
import { RETRY_MS, SAVE_DELAY_MS, SaveQueue, readSave } from './save';
import { themeAndLanguage } from './themeSync';
import { PageClosing } from './closing';
import { confirmInShellBox } from './confirm';
import { testApp } from '../testing/testApp';

const ORIGIN = 'asset://localhost';
const ADDRESS = `${ORIGIN}/opt/mirvane/resources/notepad/index.html?mirvane=1&_t=1`;

const desk = testPage;

function hostOn(d: TestPage, activation?: () => PageMessage) {
  const ready: PageMessage[] = [];
  const other: PageMessage[] = [];
  const host = new PageHost({ window: d.win, activation, onReady: (m) => ready.push(m), onMessage: (m) => other.push(m) });
  host.load(ADDRESS);
  host.attach(d.frame);
  return { host, ready, other };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('page address', () => {
  it.each([
    ['the drawer: only mirvane and _t', '/opt/m/resources/cajon/index.html', {}, 'asset://localhost/opt/m/resources/cajon/index.html?mirvane=1&_t=42'],
    ['a pinned note in Japanese', '/opt/m/resources/notepad/index.html', { stik: 'n 1&2', lang: 'ja' as const },
      'asset://localhost/opt/m/resources/notepad/index.html?mirvane=1&stik=n%201%262&lang=ja&_t=42'],
    ['the collector', '/opt/m/palette/index.html', { pod: true, lang: 'es' as const }, 'asset://localhost/opt/m/palette/index.html?mirvane=1&pod=1&lang=es&_t=42'],
    ['the pinned palette', '/opt/m/palette/index.html', { pin: true, lang: 'en' as const }, 'asset://localhost/opt/m/palette/index.html?mirvane=1&pin=1&lang=en&_t=42'],
    ['backslashes and a space in the path', 'C:\\Program Files\\M\\notepad\\index.html', { lang: 'es' as const },
      'asset://localhost/C%3A/Program%20Files/M/notepad/index.html?mirvane=1&lang=es&_t=42'],
  ])('%s', (_name, path, query, expected) => {
    expect(pageAddress(path, query, 42)).toBe(expected);
  });

  it('the reload keeps the address and appends _r; the origin is read off the text', () => {
    expect(reloadAddress('asset://localhost/p?mirvane=1&_t=1', 7)).toBe('asset://localhost/p?mirvane=1&_t=1&_r=7');
    expect(addressOrigin('asset://localhost/a/b?x=1')).toBe('asset://localhost');
    expect(addressOrigin('https://Example.org:8080/x')).toBe('https://example.org:8080');
    expect(addressOrigin('index.html')).toBeNull();
  });

  it.each([['en', 'en'], ['ja', 'ja'], ['es', 'es'], ['fr', 'es'], ['', 'es'], [undefined, 'es'], [3, 'es']])(
    'language %s -> %s', (lang, expected) => expect(pageLanguage(lang)).toBe(expected));
});

describe('handshake', () => {
  it('activates at load and every 1000 ms until ready, without limit', () => {
    const d = desk();
    const { host, ready } = hostOn(d);
    host.frameLoaded();
    expect(d.types()).toEqual(['mirvane-activate']);
    expect(d.posted[0]!.origin).toBe(ORIGIN);
    vi.advanceTimersByTime(999);
    expect(d.posted).toHaveLength(1);
    vi.advanceTimersByTime(1);
    vi.advanceTimersByTime(58_000);
    expect(d.posted).toHaveLength(60);
    host.frameLoaded(); // a second load event while the timer runs starts no second timer
    vi.advanceTimersByTime(1000);
    expect(d.posted).toHaveLength(61);

    d.fromPage({ type: 'mirvane-ready' });
    expect(ready).toHaveLength(1);
    vi.advanceTimersByTime(5000);
    expect(d.posted).toHaveLength(61);
    host.frameLoaded(); // ready: a later load event (the page navigating itself) activates nothing
    expect(d.posted).toHaveLength(61);
  });

  it('parse gets exactly one activation in any state; a second ready is answered again', () => {
    const d = desk();
    const { host, ready, other } = hostOn(d, () => ({ type: 'mirvane-activate', mode: 'pod' }));
    d.fromPage({ type: 'mirvane-ready', mode: 'pod' }); // ready without having been activated
    d.fromPage({ type: 'mirvane-parse' });
    expect(d.posted.map((p) => p.msg)).toEqual([{ type: 'mirvane-activate', mode: 'pod' }]);
    d.fromPage({ type: 'mirvane-ready' });
    expect(ready).toHaveLength(2);
    expect(other).toEqual([]);
    expect(host.ready).toBe(true);

    host.load(reloadAddress(ADDRESS, 9)); // a new page in the same frame runs the handshake again
    expect(host.ready).toBe(false);
    host.frameLoaded();
    vi.advanceTimersByTime(1000);
    expect(d.types().slice(1)).toEqual(['mirvane-activate', 'mirvane-activate']);
  });

  it('only messages from the page itself count: its frame window and its origin', () => {
    const d = desk();
    const { host, ready, other } = hostOn(d);
    const nested = { postMessage() {} };
    const ignored: [string, unknown, Partial<MessageEventLike>][] = [
      ['a frame nested inside the page', { type: 'mirvane-save', data: 1 }, { source: nested }],
      ['another window', { type: 'mirvane-save', data: 2 }, { source: {} }],
      ['the frame after it navigated to another origin', { type: 'mirvane-save', data: 3 }, { origin: 'https://example.org' }],
      ['a data: page in the frame', { type: 'mirvane-ready' }, { origin: 'null' }],
      ['no type', { data: 4 }, {}],
      ['a type that is not text', { type: 5 }, {}],
      ['not an object', 'mirvane-ready', {}],
      ['an array', ['mirvane-ready'], {}],
    ];
    for (const [, data, over] of ignored) d.fromPage(data, over);
    expect([ready, other, d.posted]).toEqual([[], [], []]);

    d.fromPage({ type: 'mirvane-save', data: 5, immediate: true });
    expect(other).toEqual([{ type: 'mirvane-save', data: 5, immediate: true }]);

    host.attach(null); // no frame: nothing is posted and nothing is heard
    expect(host.post({ type: 'mirvane-load', data: null })).toBe(false);
    d.fromPage({ type: 'mirvane-save', data: 6 });
    expect(other).toHaveLength(1);

    host.attach(d.frame);
    host.dispose();
    expect(d.listening()).toBe(false);
  });

  it('reads message data as messages only when it is an object with a text type', () => {
    expect(asPageMessage({ type: 'x', a: 1 })).toEqual({ type: 'x', a: 1 });
    expect([null, undefined, 3, 'x', [], { type: null }].map(asPageMessage)).toEqual([null, null, null, null, null, null]);
  });
});

describe('before the window goes', () => {
  // What the page does when asked, and what the host's question then resolves to, and when.
  it.each([
    ['a ready page that sends its edit and answers', true, 'answers', true, 0],
    ['a ready page that never answers', true, 'silent', false, PAGE_FLUSH_MS],
    ['a page that is not ready is not asked', false, 'answers', false, 0],
    ['the view going away while it waits', true, 'disposed', false, 0],
  ] as const)('%s', async (_name, readyFirst, page, answered, afterMs) => {
    const d = desk();
    const { host, ready, other } = hostOn(d);
    if (readyFirst) d.fromPage({ type: 'mirvane-ready' });
    let result: boolean | undefined;
    const asked = host.flushPage().then((r) => (result = r));
    expect(d.types()).toEqual(readyFirst ? ['mirvane-flush'] : []);
    if (readyFirst && page === 'answers') {
      d.fromPage({ type: 'mirvane-save', data: 'newest', final: true });
      d.fromPage({ type: 'mirvane-flushed' });
    }
    if (page === 'disposed') host.dispose();
    await vi.advanceTimersByTimeAsync(Math.max(0, afterMs - 1));
    if (afterMs > 0) {
      expect(result).toBeUndefined();
      await vi.advanceTimersByTimeAsync(1);
    }
    await asked;
    expect(result).toBe(answered);
    // The page's edit came first; its answer is the host's own.
    expect(other).toEqual(readyFirst && page === 'answers' ? [{ type: 'mirvane-save', data: 'newest', final: true }] : []);
    expect(ready).toHaveLength(readyFirst ? 1 : 0);
  });
});

describe('a page\'s question', () => {
  // What the user's box answers, and what the page is told.
  it.each([
    ['OK', () => Promise.resolve(true), true],
    ['Cancel', () => Promise.resolve(false), false],
    ['a box that could not be shown', () => Promise.reject('no dialogs'), false],
    ['an asker that throws', () => { throw new Error('gone'); }, false],
    ['an answer that is not true', () => Promise.resolve('yes' as unknown as boolean), false],
    ['a host that asks nobody', undefined, false],
  ] as const)('%s', async (_name, confirm, ok) => {
    const d = desk();
    const asked: string[] = [];
    const other: PageMessage[] = [];
    const host = new PageHost({
      window: d.win,
      onReady: () => {},
      onMessage: (m) => other.push(m),
      confirm: confirm && ((m: string) => (asked.push(m), confirm())),
    });
    host.load(ADDRESS);
    host.attach(d.frame);
    d.fromPage({ type: 'mirvane-confirm', id: 3, message: 'Delete the note “Cielo”?' });
    await vi.advanceTimersByTimeAsync(0);
    expect(asked).toEqual(confirm ? ['Delete the note “Cielo”?'] : []);
    expect(d.messages()).toEqual([{ type: 'mirvane-confirmed', id: 3, ok }]);
    expect(other).toEqual([]);
  });

  it('an answer reaches only the document that asked; a question without a numeric id is not asked', async () => {
    const d = desk();
    const pending: ((ok: boolean) => void)[] = [];
    const host = new PageHost({
      window: d.win, onReady: () => {}, onMessage: () => {},
      confirm: () => new Promise<boolean>((r) => pending.push(r)),
    });
    host.load(ADDRESS);
    host.attach(d.frame);
    host.frameLoaded();
    d.clear();
    d.fromPage({ type: 'mirvane-confirm', id: '1', message: 'x' });
    d.fromPage({ type: 'mirvane-confirm', message: 'x' });
    expect(pending).toHaveLength(0);

    d.fromPage({ type: 'mirvane-confirm', id: 1, message: 'before the reload' });
    host.frameLoaded(); // the page loaded again (by itself): it numbers its questions afresh
    d.fromPage({ type: 'mirvane-confirm', id: 1, message: 'after it' });
    d.clear();
    pending[1]!(false);
    pending[0]!(true);
    await vi.advanceTimersByTimeAsync(0);
    expect(d.messages()).toEqual([{ type: 'mirvane-confirmed', id: 1, ok: false }]);

    d.fromPage({ type: 'mirvane-confirm', id: 2, message: 'then the view goes' });
    host.dispose();
    pending[2]!(true);
    await vi.advanceTimersByTimeAsync(0);
    expect(d.messages('mirvane-confirmed')).toHaveLength(1);
  });

  it('the hosts ask the shell\'s confirmation box; a refused box is Cancel, with a warning', async () => {
    const app = testApp({ label: 'notepad' });
    const confirm = confirmInShellBox(app.client, app.log, '[Notepad]');
    app.fake.reply('plugin:dialog|message', () => true);
    expect(await confirm('Delete?')).toBe(true);
    expect(app.fake.callsOf('plugin:dialog|message')).toEqual([{ message: 'Delete?', buttons: 'okCancel' }]);
    app.fake.fail('plugin:dialog|message', 'Command plugin:dialog|message not allowed by ACL');
    expect(await confirm('Delete?')).toBe(false);
    expect(app.log.lines).toEqual([
      { level: 'warn', text: '[Notepad] confirm error:', error: 'Command plugin:dialog|message not allowed by ACL' },
    ]);
  });
});

describe('the host\'s step before the window goes', () => {
  it('runs ahead of the window\'s own close that registered first, and is registered once', async () => {
    const app = testApp();
    const order: string[] = [];
    const stopWindow = app.client.onClosing(async (reason) => {
      order.push(`window ${reason}`);
      throw 'position unreadable';
    });
    const d = desk();
    const { host, other } = hostOn(d);
    d.fromPage({ type: 'mirvane-ready' });
    const step = new PageClosing(host, async () => void order.push(`writes ${other.map((m) => m.data).join()}`));
    step.register(app.client);
    step.register(app.client);
    const gone = app.fake.closing('outside');
    await vi.advanceTimersByTimeAsync(0);
    d.fromPage({ type: 'mirvane-save', data: 'typed', final: true });
    d.fromPage({ type: 'mirvane-flushed' });
    await gone;
    expect(order).toEqual(['writes typed', 'window outside']);
    expect(app.fake.closingStepCount).toBe(1);
    step.dispose();
    stopWindow();
    expect(app.fake.closingStepCount).toBe(0);
  });

  it('stores what the page sends as it comes from its start on, a save sent after its answer too', async () => {
    const app = testApp();
    const d = desk();
    const stored: unknown[] = [];
    const saves = new SaveQueue((doc) => void stored.push(doc));
    const host = new PageHost({
      window: d.win,
      onReady: () => {},
      onMessage: (m) => {
        const r = readSave(m);
        if (r) saves.push(r.data, r.urgent);
      },
    });
    host.load(ADDRESS);
    host.attach(d.frame);
    d.fromPage({ type: 'mirvane-ready' });
    new PageClosing(host, () => saves.flush(), saves).register(app.client);
    const gone = app.fake.closing('outside');
    await vi.advanceTimersByTimeAsync(0);
    d.fromPage({ type: 'mirvane-save', data: 'dos cuat' });
    await vi.advanceTimersByTimeAsync(0);
    expect(stored).toEqual(['dos cuat']);
    d.fromPage({ type: 'mirvane-flushed' });
    await gone;
    // A key that reached the page after its answer, while the window goes: not held for 800 ms.
    d.fromPage({ type: 'mirvane-save', data: 'dos cuatro' });
    await vi.advanceTimersByTimeAsync(0);
    expect(stored).toEqual(['dos cuat', 'dos cuatro']);
  });
});

describe('saving', () => {
  function queue() {
    const stored: unknown[] = [];
    return { stored, q: new SaveQueue((doc) => void stored.push(doc)) };
  }

  it('two saves 500 ms apart store only the second, 800 ms after it', async () => {
    const { stored, q } = queue();
    q.push('first', false);
    await vi.advanceTimersByTimeAsync(500);
    q.push('second', false);
    await vi.advanceTimersByTimeAsync(799);
    expect(stored).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(stored).toEqual(['second']);
    await vi.advanceTimersByTimeAsync(5000);
    expect(stored).toEqual(['second']);
  });

  it('an urgent save replaces the waiting one at once; the old delay stores nothing', async () => {
    const { stored, q } = queue();
    q.push('old', false);
    await vi.advanceTimersByTimeAsync(300);
    q.push('new', true);
    await vi.advanceTimersByTimeAsync(0);
    expect(stored).toEqual(['new']);
    await vi.advanceTimersByTimeAsync(2000);
    expect(stored).toEqual(['new']);
  });

  it('flush stores the waiting document now and waits for the stores that run', async () => {
    let finish!: () => void;
    const stored: unknown[] = [];
    const q = new SaveQueue((doc) => {
      stored.push(doc);
      return new Promise<void>((r) => (finish = r));
    });
    q.push('doc', false);
    expect(q.hasWaiting).toBe(true);
    let flushed = false;
    const f = q.flush().then(() => (flushed = true));
    await vi.advanceTimersByTimeAsync(0);
    expect([stored, q.hasWaiting, flushed]).toEqual([['doc'], false, false]);
    finish();
    await f;
    expect(flushed).toBe(true);
    await vi.advanceTimersByTimeAsync(1000);
    expect(stored).toEqual(['doc']);
  });

  it('a document that was not written waits and is stored again until it is, unless a newer one came', async () => {
    const stored: unknown[] = [];
    let fails = true;
    const q = new SaveQueue((doc) => {
      stored.push(doc);
      if (fails) throw new Error('read-only');
    });
    q.push('a', true);
    await vi.advanceTimersByTimeAsync(0);
    expect([stored, q.hasWaiting]).toEqual([['a'], true]);
    await vi.advanceTimersByTimeAsync(RETRY_MS);
    expect(stored).toEqual(['a', 'a']);
    // The page's next document takes its place, with its own delay.
    q.push('b', false);
    await vi.advanceTimersByTimeAsync(SAVE_DELAY_MS);
    expect(stored).toEqual(['a', 'a', 'b']);
    await vi.advanceTimersByTimeAsync(RETRY_MS);
    expect(stored).toEqual(['a', 'a', 'b', 'b']);
    fails = false;
    await vi.advanceTimersByTimeAsync(RETRY_MS);
    expect([stored, q.hasWaiting]).toEqual([['a', 'a', 'b', 'b', 'b'], false]);
    await vi.advanceTimersByTimeAsync(10 * RETRY_MS);
    expect(stored).toHaveLength(5);

    // A flush tries at once; after the view went, nothing is tried again.
    fails = true;
    q.push('c', false);
    await q.flush();
    expect(stored.slice(5)).toEqual(['c']);
    q.dispose();
    await vi.advanceTimersByTimeAsync(10 * RETRY_MS);
    expect(stored.slice(5)).toEqual(['c']);
  });

  it('an older document that fails after a newer one was sent is not kept', async () => {
    const stored: unknown[] = [];
    const answers: ((ok: boolean) => void)[] = [];
    const q = new SaveQueue((doc) => new Promise<void>((ok, no) => answers.push((yes) => (stored.push(doc), yes ? ok() : no(new Error('x'))))));
    q.push('old', true);
    q.push('new', true);
    await vi.advanceTimersByTimeAsync(0);
    answers[1]!(true);
    answers[0]!(false);
    await vi.advanceTimersByTimeAsync(10 * RETRY_MS);
    expect([stored, q.hasWaiting]).toEqual([['new', 'old'], false]);
  });

  it('once the window is going, every later save is stored at once, in place of what waits', async () => {
    const { stored, q } = queue();
    q.push('typed', false);
    q.closing();
    q.push('a late key', false);
    await vi.advanceTimersByTimeAsync(0);
    expect(stored).toEqual(['a late key']);
    await vi.advanceTimersByTimeAsync(2000);
    expect(stored).toEqual(['a late key']);
  });

  it.each([
    ['no data', { type: 'mirvane-save' }, true, null],
    ['null is a document', { type: 'mirvane-save', data: null }, true, { data: null, urgent: false }],
    ['immediate', { type: 'mirvane-save', data: 1, immediate: true }, true, { data: 1, urgent: true }],
    ['final where the host reads it', { type: 'mirvane-save', data: 1, final: true }, true, { data: 1, urgent: true }],
    ['final where it does not (the drawer)', { type: 'mirvane-save', data: 1, final: true }, false, { data: 1, urgent: false }],
    ['a truthy non-boolean is not true', { type: 'mirvane-save', data: 1, immediate: 'yes' }, true, { data: 1, urgent: false }],
  ])('reading a save: %s', (_name, msg, readsFinal, expected) => {
    expect(readSave(msg, readsFinal)).toEqual(expected);
  });
});

describe('theme and language after a settings change', () => {
  it.each([
    [{ theme: 'light', language: 'ja' }, [{ type: 'mirvane-theme', theme: 'light' }, { type: 'mirvane-lang', lang: 'ja' }]],
    [{ theme: '', language: 'fr' }, []],
    [{ language: 'es' }, [{ type: 'mirvane-lang', lang: 'es' }]],
    [null, []],
  ])('%j', (settings, expected) => expect(themeAndLanguage(settings)).toEqual(expected));
});
