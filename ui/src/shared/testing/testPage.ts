// Test wiring for hosts: the host's window and its page's frame, as the engine delivers their
// messages. `fromPage` posts as the page would (its frame's window, the local-file origin);
// `posted` is everything the host sent to the page.
import { PAGE_ORIGIN } from '../pagehost/address';
import type { MessageEventLike, MessageTarget } from '../pagehost/host';
import type { PageMessage } from '../pagehost/messages';

export function testPage() {
  let listener: ((e: MessageEventLike) => void) | undefined;
  const win: MessageTarget = {
    addEventListener: (_t, fn) => void (listener = fn),
    removeEventListener: (_t, fn) => void (listener === fn && (listener = undefined)),
  };
  const posted: { msg: PageMessage; origin: string }[] = [];
  const pageWindow = { postMessage: (msg: unknown, origin: string) => void posted.push({ msg: msg as PageMessage, origin }) };
  const frame = { contentWindow: pageWindow };
  return {
    win,
    frame,
    pageWindow,
    posted,
    fromPage: (data: unknown, over: Partial<MessageEventLike> = {}) =>
      listener?.({ data, origin: PAGE_ORIGIN, source: pageWindow, ...over }),
    types: () => posted.map((p) => p.msg.type),
    messages: (type?: string) => posted.map((p) => p.msg).filter((m) => type === undefined || m.type === type),
    clear: () => void posted.splice(0),
    listening: () => listener !== undefined,
  };
}
export type TestPage = ReturnType<typeof testPage>;
