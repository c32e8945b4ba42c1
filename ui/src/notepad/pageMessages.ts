// The notes page's messages (resources/notepad/index.html), both ways: the notes window and
// every pinned note show the page, and its host answers each message in the window it was meant
// for (a pinned note's sizes and drags in a pinned note, the notes window's in the notes window)
// and drops it elsewhere.

import type {
  ConfirmToHost, ConfirmToPage, ContentToPage, FlushToHost, FlushToPage, HandshakeToHost, HandshakeToPage, NoFields,
  PageProtocol, ThemeNameToPage,
} from '../shared/pagehost';

export interface NotesToPage extends HandshakeToPage, FlushToPage, ConfirmToPage, ContentToPage, ThemeNameToPage {
  // Another window's list of notes: one it sent its host (the notes window's own are not passed
  // back), or the file's with this window's changes made on it, as its host holds them.
  'mirvane-notes': { notes: unknown[] };
  // A pinned note asks the notes window to open this note in its editor.
  'mirvane-edit-note': { noteId: string };
  // The notes window cannot grow further: the page shades its bottom.
  'mirvane-atmax': { on: boolean };
  // The corner a pinned note grows from as it is enlarged or shrunk.
  'mirvane-stikanchor': { ax: 'l' | 'r'; ay: 't' | 'b' };
  // A pinned note lost the focus: its edit is written at once.
  'mirvane-blur': NoFields;
  // The magnifier's notices, passed on as they came.
  'lupa-capture': { hex: unknown };
  'lupa-state': { on: unknown };
  // The magnifier could not start: the page offers its own colours instead.
  'mirvane-lupa-fallback': NoFields;
}

export interface NotesToHost extends HandshakeToHost, FlushToHost, ConfirmToHost {
  // The whole document after a change, and the one the change was made on (`base`);
  // `immediate` and `final` write it at once.
  'mirvane-save': { data: unknown; base?: unknown; immediate?: boolean; final?: boolean };
  // The notes window's content height.
  'mirvane-size': { h: number; ink: boolean };
  'mirvane-dragwin': NoFields;
  // Pin this note to the screen.
  'mirvane-stikka': { noteId: string };
  'mirvane-lupa': { on: boolean; once: boolean };
  // A pinned note's size; `max` enlarged, `hAnim` its height animated too.
  'stik-size': { w: number; h: number; max: boolean; hAnim?: boolean };
  'stik-drag': NoFields;
  'stik-edit-note': { noteId: string };
  'stik-closed': NoFields;
  // The pinned note's note is gone from the document: the window closes.
  'stik-missing': NoFields;
}

export const NOTES_PAGE: PageProtocol<NotesToPage, NotesToHost> = {
  page: 'notepad',
  toPage: {
    'mirvane-activate': true, 'mirvane-flush': true, 'mirvane-confirmed': true, 'mirvane-load': true, 'mirvane-theme': true,
    'mirvane-lang': true, 'mirvane-notes': true, 'mirvane-edit-note': true, 'mirvane-atmax': true, 'mirvane-stikanchor': true,
    'mirvane-blur': true, 'lupa-capture': true, 'lupa-state': true, 'mirvane-lupa-fallback': true,
  },
  toHost: {
    'mirvane-parse': true, 'mirvane-ready': true, 'mirvane-flushed': true, 'mirvane-confirm': true, 'mirvane-save': true,
    'mirvane-size': true, 'mirvane-dragwin': true, 'mirvane-stikka': true, 'mirvane-lupa': true, 'stik-size': true,
    'stik-drag': true, 'stik-edit-note': true, 'stik-closed': true, 'stik-missing': true,
  },
};
