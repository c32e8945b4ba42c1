// Page messages: plain objects with a string `type`, posted between a host view and the window
// of its page's frame. Each page's messages are two typed maps, host to page and page to host
// (type name -> the fields beside `type`), in a module beside its host; the page test holds each
// installed page to its maps. The readers here are how every host takes a page's fields apart;
// they never throw on what a page sends.

import type { PageLanguage } from './address';

export interface PageMessage {
  type: string;
  [field: string]: unknown;
}

// `data` as a message, or null when it is not an object with a string `type` (such data is
// ignored without an answer).
export function asPageMessage(data: unknown): PageMessage | null {
  if (typeof data !== 'object' || data === null || Array.isArray(data)) return null;
  return typeof (data as { type?: unknown }).type === 'string' ? (data as PageMessage) : null;
}

// ---- the maps ----
// A message without fields.
export type NoFields = Record<never, never>;

// Any page's messages, for a host without a map of its own (the protocol's own tests).
export type AnyMessages = Record<string, object>;

// One message of map `M` (of the names `K`), with its `type`; any message for `AnyMessages`.
export type MessageOf<M, K extends keyof M = keyof M> = string extends keyof M
  ? PageMessage
  : K extends keyof M
    ? { type: K } & M[K]
    : never;

// A page-to-host map as the host receives it: a page is not trusted to keep its word, so every
// field is unknown until a reader has looked at it.
export type Received<M> = { [K in keyof M]: { [F in keyof M[K]]: unknown } };

// One message the page sent, as the host receives it.
export type FromPage<M, K extends keyof M = keyof M> = MessageOf<Received<M>, K>;

// The handshake, which `PageHost` answers by itself.
export interface HandshakeToPage {
  'mirvane-activate': NoFields;
}
export interface HandshakeToHost {
  'mirvane-parse': NoFields;
  'mirvane-ready': NoFields;
}

// Before the host's window goes: the page sends what it holds and has not sent yet (a field still
// being edited, a change it keeps back), then says it has sent everything. `PageHost` answers
// "mirvane-flushed" by itself (`flushPage`), as it does the handshake.
export interface FlushToPage {
  'mirvane-flush': NoFields;
}
export interface FlushToHost {
  'mirvane-flushed': NoFields;
}

// A question for the user (the page kit's `confirmBox`): the host shows it in the shell's
// confirmation box, over its own window alone, and answers with the question's `id`; `ok` is true
// for OK only. `PageHost` answers it by itself, as it does the handshake. A page never asks with
// the engine's own confirm(), which would hold every window of the shared web process until
// the box is answered.
export interface ConfirmToHost {
  'mirvane-confirm': { id: number; message: string };
}
export interface ConfirmToPage {
  'mirvane-confirmed': { id: number; ok: boolean };
}

// What every page is given after its ready: its document (null when it cannot be read), the
// theme and the language.
export interface ContentToPage {
  'mirvane-load': { data: unknown };
  'mirvane-lang': { lang: PageLanguage };
}
// The theme by its name, as the notes and palette pages take it (the drawer's pages take it as
// a flag instead).
export interface ThemeNameToPage {
  'mirvane-theme': { theme: string };
}

// A host's answers to what its page sends, one handler for every name of the page's map but the
// ones `PageHost` answers itself: a missing or an extra one does not compile.
export type PageHandlers<M> = {
  [K in Exclude<keyof M, keyof HandshakeToHost | keyof FlushToHost | keyof ConfirmToHost>]: (msg: FromPage<M, K>) => unknown;
};

// The handler of `msg`'s type in `handlers`, called with it; a name the table lacks is ignored.
export function dispatch<M>(handlers: PageHandlers<M>, msg: PageMessage): unknown {
  if (!Object.hasOwn(handlers, msg.type)) return undefined;
  return (handlers as unknown as Record<string, (m: PageMessage) => unknown>)[msg.type]!(msg);
}

// The names of a map, for what needs them while running (the page test, a host's filter): `true`
// for a name the page itself takes or sends, or the reason why a host keeps a name the
// installed page never uses. The compiler holds the list to the map, both ways.
export type MessageNames<M> = { readonly [K in keyof M]: true | string };

// One installed page's protocol: its folder under resources/ and the names of its two maps.
export interface PageProtocol<ToPage, ToHost> {
  page: string;
  toPage: MessageNames<ToPage>;
  toHost: MessageNames<ToHost>;
}

// The names of `names`, as a list.
export function namesOf<M>(names: MessageNames<M>): (keyof M & string)[] {
  return Object.keys(names) as (keyof M & string)[];
}

// Handshake and content, shared by the three hosts.
export const ACTIVATE = 'mirvane-activate';
export const PARSE = 'mirvane-parse';
export const READY = 'mirvane-ready';
export const LOAD = 'mirvane-load';
export const THEME = 'mirvane-theme';
export const LANG = 'mirvane-lang';
export const SAVE = 'mirvane-save';
export const FLUSH = 'mirvane-flush';
export const FLUSHED = 'mirvane-flushed';
export const CONFIRM = 'mirvane-confirm';
export const CONFIRMED = 'mirvane-confirmed';

// A field read as a number: a finite number, or a numeric text; `fallback` otherwise.
export function numberField(value: unknown, fallback = 0): number {
  const n = typeof value === 'number' ? value : typeof value === 'string' && value.trim() !== '' ? Number(value) : NaN;
  return Number.isFinite(n) ? n : fallback;
}

// A field read as an id: a string as it is, a number as its text; '' for anything else.
export function idField(value: unknown): string {
  if (typeof value === 'string') return value;
  if (typeof value === 'number' && Number.isFinite(value)) return String(value);
  return '';
}

export function stringField(value: unknown): string {
  return typeof value === 'string' ? value : '';
}
