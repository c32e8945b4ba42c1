// Page messages: plain objects with a string `type`, posted between a host view and the window
// of its page's frame. The readers here are how every host takes a page's fields apart; they
// never throw on what a page sends.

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

// Handshake and content, shared by the three hosts.
export const ACTIVATE = 'mirvane-activate';
export const PARSE = 'mirvane-parse';
export const READY = 'mirvane-ready';
export const LOAD = 'mirvane-load';
export const THEME = 'mirvane-theme';
export const LANG = 'mirvane-lang';
export const SAVE = 'mirvane-save';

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
