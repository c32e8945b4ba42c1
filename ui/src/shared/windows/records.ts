// The creation record of every side window, by kind. Pure: callers pass the position (logical
// pixels; none or (0, 0) means "centred"), the title in the language they want, and the mode.
//
// Every window is borderless, transparent, always on top, out of the taskbar and focusable
// unless its kind says otherwise; "hidden" windows are shown by their own view once ready. Every
// label is one the permission set grants (root/contract.test.ts).

import type { Point, WindowRecord } from '../client/shell';
import type { CompanionSize } from '../client/records';

const BASE = {
  decorations: false,
  transparent: true,
  alwaysOnTop: true,
  skipTaskbar: true,
  focusable: true,
} as const;

function at(p: Point | null | undefined): Pick<WindowRecord, 'x' | 'y' | 'center'> {
  if (!p || (p.x === 0 && p.y === 0)) return { center: true };
  return { x: p.x, y: p.y };
}

const page = (query: string) => `index.html?${query}`;

// The windows that keep clear of the dock's bar, wherever they were put back (a saved place, a
// dock that grew under them, a new screen): the ones placed beside the dock (the notes window,
// the palette family, the drawer) and the pinned notes. The companion may sit on the dock (it
// takes the pointer only where its character is drawn), and the settings window and the menu
// place themselves.
const OFF_THE_DOCK = new Set(['notepad', 'palette', 'recolector', 'orlet', 'cajon']);
export const keepsOffDock = (label: string): boolean => OFF_THE_DOCK.has(label) || label.startsWith('stikka-');

// The menu is the way into the settings: the window manager may not close it (the dock hides it).
export function contextMenuRecord(point: Point): WindowRecord {
  return {
    ...BASE, label: 'contextmenu', url: page('window=contextmenu'), title: '',
    width: 250, height: 420, resizable: false, closable: false, visible: false, x: point.x, y: point.y,
  };
}

export function configuratorRecord(title: string, position?: Point | null, tab?: string): WindowRecord {
  const query = 'window=configurator' + (tab ? `&cat=${encodeURIComponent(tab)}` : '');
  return {
    ...BASE, label: 'configurator', url: page(query), title,
    width: 800, height: 480, resizable: false, visible: false, ...at(position),
  };
}

export function notepadRecord(title: string, position?: Point | null): WindowRecord {
  return {
    ...BASE, label: 'notepad', url: page('window=notepad'), title,
    width: 420, height: 576, resizable: true, minWidth: 320, minHeight: 416, visible: false,
    ...at(position),
  };
}

// "📌 " and the note's title cut to 60 UTF-16 code units, "Stikka" when there is none. The cut
// never splits a character: a surrogate pair that would straddle it is left out whole.
export function pinnedNoteTitle(title: string | null | undefined): string {
  let t = typeof title === 'string' ? title.slice(0, 60) : '';
  const last = t.charCodeAt(t.length - 1);
  if (t.length === 60 && last >= 0xd800 && last <= 0xdbff) t = t.slice(0, 59);
  return '📌 ' + (t === '' ? 'Stikka' : t);
}

// "stikka-" + the time in ms in base 36 + "-" + a random integer 0..16777214 in base 36.
export function pinnedNoteLabel(nowMs: number, random: number): string {
  return `stikka-${nowMs.toString(36)}-${Math.floor(random * 16777215).toString(36)}`;
}

export function pinnedNoteRecord(label: string, noteId: string, title: string, position?: Point | null): WindowRecord {
  return {
    ...BASE, label, url: page(`window=stikka&note=${encodeURIComponent(noteId)}`), title,
    width: 300, height: 400, resizable: false, shadow: false, visible: true, ...at(position),
  };
}

export type CajonMode = 'accesos' | 'apagado';

export function cajonRecord(mode: CajonMode, position?: Point | null): WindowRecord {
  const teaser = mode === 'apagado';
  return {
    ...BASE, label: 'cajon', url: page('window=cajon' + (teaser ? '&cajonmode=apagado' : '')),
    title: '🗂️ Cajón de Accesos', width: teaser ? 300 : 500, height: teaser ? 197 : 228,
    resizable: false, shadow: !teaser, dragDropEnabled: true, visible: false, ...at(position),
  };
}

// The palette family: `visible` is true only when the reconciliation creates them. Their hosts
// fit their heights to their pages, down to the least heights here (the palette host's own).
export function paletteRecord(title: string, position?: Point | null, visible = false): WindowRecord {
  return {
    ...BASE, label: 'palette', url: page('window=palette'), title, width: 544, height: 504,
    resizable: false, maximizable: false, minWidth: 480, minHeight: 240, visible, ...at(position),
  };
}

export function recolectorRecord(position?: Point | null, visible = false): WindowRecord {
  return {
    ...BASE, label: 'recolector', url: page('window=recolector'), title: '🎯 Recolector',
    width: 268, height: 237, resizable: false, maximizable: false, minWidth: 240, minHeight: 200,
    visible, ...at(position),
  };
}

export function orletRecord(position?: Point | null, visible = false): WindowRecord {
  return {
    ...BASE, label: 'orlet', url: page('window=orlet'), title: '📌 Orlet', width: 252, height: 120,
    resizable: false, maximizable: false, minWidth: 240, minHeight: 60, visible, ...at(position),
  };
}

// A saved size that is missing or not positive (a settings file written from the back end's
// empty record holds 0 x 0) falls back to 300 x 300: the shell refuses an empty window.
export function companionRecord(size: CompanionSize | null | undefined, position?: Point | null): WindowRecord {
  const ok = size && size.width > 0 && size.height > 0;
  return {
    ...BASE, label: 'companion', url: page('window=companion'), title: 'Pebbo',
    width: ok ? size.width : 300, height: ok ? size.height : 300, resizable: true,
    minWidth: 100, minHeight: 100, maxWidth: 480, maxHeight: 480, maximizable: false,
    focusable: false, focus: false, visible: true, ...at(position),
  };
}
