// The address of an installed page: the file path that the page's asset command answers, under
// the shell's local-file scheme, with the query the page reads. Pure; never fails.
//
// Query parameters, always in this order: `mirvane=1`, `stik` (a pinned note's id), `pod=1`,
// `pin=1`, `lang`, `_t` (the time of building, which keeps the engine from reusing an old copy),
// and `_r` (appended behind `_t` by the palette host's single reload).

import { ASSET_ORIGIN, assetUrl } from '../client/assetUrl';

export type PageLanguage = 'es' | 'en' | 'ja';

export interface PageQuery {
  stik?: string;
  pod?: boolean;
  pin?: boolean;
  lang?: PageLanguage;
}

// Every page lives under the local-file scheme, so this is the one origin a page speaks from.
export const PAGE_ORIGIN = ASSET_ORIGIN;

// The settings' language as the pages take it: "en" or "ja" when it is one of them, else "es"
// (also for a language the settings do not hold or cannot be read).
export function pageLanguage(language: unknown): PageLanguage {
  return language === 'en' || language === 'ja' ? language : 'es';
}

export function pageAddress(path: string, query: PageQuery = {}, nowMs: number = Date.now()): string {
  const parts = ['mirvane=1'];
  if (query.stik !== undefined) parts.push('stik=' + encodeURIComponent(query.stik));
  if (query.pod) parts.push('pod=1');
  if (query.pin) parts.push('pin=1');
  if (query.lang) parts.push('lang=' + query.lang);
  parts.push('_t=' + nowMs);
  return assetUrl(path.replace(/\\/g, '/')) + '?' + parts.join('&');
}

export function reloadAddress(address: string, nowMs: number = Date.now()): string {
  return address + '&_r=' + nowMs;
}

// "scheme://authority" of an absolute address, as the engine reports a message's origin; null for
// anything else. (The URL parser gives the local-file scheme an opaque "null" origin, so the
// origin is read off the text.)
export function addressOrigin(address: string): string | null {
  const m = /^([a-z][a-z0-9+.-]*:\/\/[^/?#]*)/i.exec(address);
  return m ? m[1]!.toLowerCase() : null;
}
