// Test wiring: an installed page (resources/<page>/index.html) running in a window of its own,
// as the engine runs it in its host's frame, talking to a real host through window messages. The
// page's messages reach the host's window at once (in order, a turn later); the host's reach the
// page only when the test delivers them (`deliver`), one at a time in order, so a test chooses
// how the two cross.
import { Window } from 'happy-dom';
import { readFileSync } from 'node:fs';
import { PAGE_ORIGIN } from '../pagehost/address';
import type { MessageEventLike, MessageTarget } from '../pagehost/host';

const HOST_ORIGIN = 'app://localhost';

export function installedPage(page: string, search: string, size = { width: 544, height: 400 }) {
  const html = readFileSync(new URL(`../../../../resources/${page}/index.html`, import.meta.url), 'utf8');
  const script = html.slice(html.lastIndexOf('<script>') + '<script>'.length, html.lastIndexOf('</script>'));
  const win = new Window({ url: `${HOST_ORIGIN}/` });
  win.document.body.innerHTML = '<div id="root"></div>';
  Object.defineProperty(win.document, 'fonts', { value: { ready: new Promise(() => {}) } });

  // The host's window: the message events it listens to.
  let hostListener: ((e: MessageEventLike) => void) | undefined;
  const hostWindow: MessageTarget = {
    addEventListener: (_t, fn) => void (hostListener = fn),
    removeEventListener: (_t, fn) => void (hostListener === fn && (hostListener = undefined)),
  };
  // The frame's window as the host sees it: what it posts waits for `deliver`.
  const toPage: unknown[] = [];
  const contentWindow = { postMessage: (msg: unknown) => void toPage.push(structuredClone(msg)) };
  const frame = { contentWindow };

  const pageListeners: ((e: unknown) => void)[] = [];
  const parent = {
    postMessage(msg: unknown) {
      const data = structuredClone(msg);
      setTimeout(() => hostListener?.({ data, origin: PAGE_ORIGIN, source: contentWindow }), 0);
    },
  };
  const proxy = new Proxy(win, {
    get(target, key) {
      if (key === 'parent') return parent;
      if (key === 'addEventListener') {
        return (type: string, fn: (e: unknown) => void) =>
          type === 'message' ? pageListeners.push(fn) : target.addEventListener(type, fn as never);
      }
      const v = Reflect.get(target, key);
      return typeof v === 'function' ? v.bind(target) : v;
    },
  });

  return {
    hostWindow,
    frame,
    document: win.document,
    window: win,
    // Runs the page's script, as the frame's load does.
    start() {
      new Function('window', 'document', 'location', 'innerWidth', 'innerHeight', 'requestAnimationFrame', script)(
        proxy, win.document, { search }, size.width, size.height, (fn: () => void) => setTimeout(fn, 0));
    },
    // The host's messages on their way to the page.
    get waiting(): number {
      return toPage.length;
    },
    // Hands the page the host's oldest message on its way; false when none is.
    deliver(): boolean {
      const data = toPage.shift();
      if (data === undefined) return false;
      for (const l of pageListeners) l({ source: parent, origin: HOST_ORIGIN, data });
      return true;
    },
    close() {
      win.happyDOM.abort();
    },
  };
}

export type InstalledPage = ReturnType<typeof installedPage>;

// A page in its window with the host that runs it.
export interface HostedPage {
  host: { dispose(): void };
  page: InstalledPage;
}

// Ends every window of `windows` (its host, then its page) and empties the list.
export function closeAll(windows: HostedPage[]): void {
  for (const w of windows.splice(0)) {
    w.host.dispose();
    w.page.close();
  }
}
