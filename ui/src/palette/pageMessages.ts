// The palette page's messages (resources/palette/index.html), both ways: the palette, the
// collector and the pinned palette show the page, each in its mode, and the host answers the
// collector's and the pinned palette's own messages only in their windows, and the magnifier's
// only where it runs.

import type {
  ConfirmToHost, ConfirmToPage, ContentToPage, FlushToHost, FlushToPage, HandshakeToHost, HandshakeToPage, NoFields,
  PageProtocol, ThemeNameToPage,
} from '../shared/pagehost';
import type { PaletteMode } from './modes';

export interface PaletteToPage extends HandshakeToPage, FlushToPage, ConfirmToPage, ContentToPage, ThemeNameToPage {
  // The activation names the window's mode, which the page must be showing.
  'mirvane-activate': { mode: PaletteMode };
  // The document as the host holds it (another window's change came in, or the page's change was
  // made on an older one), with a revision above any the page has sent or been given.
  'mirvane-sync': { data: unknown };
  // The window lost the focus: renaming and the page's own picker end.
  'mirvane-blur': NoFields;
  // The magnifier's notices, passed on as they came.
  'lupa-capture': { hex: unknown };
  'lupa-state': { on: unknown };
  // The magnifier could not start: the page opens its own colour picker.
  'mirvane-lupa-fallback': NoFields;
}

export interface PaletteToHost extends HandshakeToHost, FlushToHost, ConfirmToHost {
  // The mode the page shows; the host loads the page again once when it is not its window's.
  'mirvane-ready': { mode: PaletteMode };
  // The whole document after a change, and the one the change was made on (`base`);
  // `immediate` and `final` write it at once.
  'mirvane-save': { data: unknown; base?: unknown; immediate?: boolean; final?: boolean };
  // The content's size.
  'mirvane-size': { w: number; h: number };
  'mirvane-dragwin': NoFields;
  // Send the drawing application its colour-picker key.
  'mirvane-magnet': NoFields;
  'mirvane-prog-hunt': { on: boolean };
  'mirvane-png': { dataUrl: string; name: string };
  // A notice the page shows, logged by the host.
  'mirvane-toast': { msg: string };
  // The palette opens the collector or the pinned palette.
  'mirvane-open-pod': NoFields;
  'mirvane-open-pin': NoFields;
  // The collector or the pinned palette closes itself; `pal` opens the palette first.
  'mirvane-close-me': { pal?: boolean };
  'mirvane-lupa': { on: boolean; once: boolean };
}

export const PALETTE_PAGE: PageProtocol<PaletteToPage, PaletteToHost> = {
  page: 'palette',
  toPage: {
    'mirvane-activate': true, 'mirvane-flush': true, 'mirvane-confirmed': true, 'mirvane-load': true, 'mirvane-theme': true,
    'mirvane-lang': true, 'mirvane-sync': true, 'mirvane-blur': true, 'lupa-capture': true, 'lupa-state': true,
    'mirvane-lupa-fallback': true,
  },
  toHost: {
    'mirvane-parse': true, 'mirvane-ready': true, 'mirvane-flushed': true, 'mirvane-confirm': true, 'mirvane-save': true,
    'mirvane-size': true, 'mirvane-dragwin': true, 'mirvane-magnet': true, 'mirvane-png': true, 'mirvane-toast': true,
    'mirvane-open-pod': true, 'mirvane-open-pin': true, 'mirvane-close-me': true, 'mirvane-lupa': true,
    'mirvane-prog-hunt': 'the hunt key on request, as "mirvane-magnet" sends it; the installed page uses that one',
  },
};
