// The drawer window's two pages, both ways: the drawer (resources/cajon/index.html) and the
// shutdown teaser (resources/apagado/index.html). One host serves both: it answers every name of
// either page's map, but while the teaser shows only the teaser's; and it posts the teaser what
// it posts the drawer (the teaser takes what its own map names and lets the rest go).

import type {
  ConfirmToHost, ConfirmToPage, ContentToPage, FlushToHost, FlushToPage, HandshakeToHost, HandshakeToPage, NoFields,
  PageProtocol,
} from '../shared/pagehost';
import type { PreviewResult } from './previews';

// Both pages take the theme as a flag.
interface ThemeFlagToPage {
  'mirvane-theme': { light: boolean };
}

interface SizeToHost {
  // The page's content height; `loaded` once a document shows. A width other than the window's
  // own is taken too, though neither page asks for one.
  'mirvane-size': { h: number; loaded: boolean; w?: number };
}

export interface DrawerToPage extends HandshakeToPage, FlushToPage, ConfirmToPage, ContentToPage, ThemeFlagToPage {
  // The window cannot grow further: the page shades the list's bottom.
  'mirvane-atmax': { on: boolean };
  // A target the user chose, dropped or pasted, named and classified: a new entry, or the new
  // target of the entry `cid`.
  'mirvane-picked': { mode: 'new' | 'change'; cid: string; target: string; name: string; subLabel: string; kind: string };
  // The user left the target chooser.
  'mirvane-pick-cancel': NoFields;
  'mirvane-group-picked': { cid: string; folderId: string };
  'mirvane-preview-result': PreviewResult;
  'mirvane-copy-result': { ok: boolean };
  'mirvane-paste-empty': NoFields;
}

export interface DrawerToHost extends HandshakeToHost, FlushToHost, ConfirmToHost, SizeToHost {
  // The whole document; `immediate` writes it at once.
  'mirvane-save': { data: unknown; immediate: boolean };
  // Open the target, then close the window.
  'mirvane-open': { target: string };
  'mirvane-close': NoFields;
  // Put the entry on the dock, or take it back.
  'mirvane-promote': { id: string; kind: string; name: string };
  'mirvane-return': { id: string };
  // Show the target chooser for a new entry, or for the entry `cid`'s new target.
  'mirvane-pick': { mode: 'new' | 'change'; cid: string };
  'mirvane-pick-cancel': NoFields;
  // Show the folder chooser for the entry `cid`.
  'mirvane-pick-group': { cid: string };
  'mirvane-preview': { cid: string; path: string; px: number };
  'mirvane-copy': { cid: string };
  'mirvane-paste': NoFields;
}

export type TeaserToPage = HandshakeToPage & FlushToPage & ConfirmToPage & ContentToPage & ThemeFlagToPage;

export interface TeaserToHost extends HandshakeToHost, FlushToHost, ConfirmToHost, SizeToHost {
  // Open the settings window's Support tab.
  'mirvane-apagado-teaser': NoFields;
  'mirvane-close': NoFields;
  'mirvane-open': { target: string };
}

// Every name the drawer window's host answers.
export type CajonToHost = DrawerToHost & TeaserToHost;

// The kit every page carries can ask the user (its "mirvane-confirm", which the host answers),
// though neither of these pages does: they take no answer.
const UNASKED = "the answer to the kit's question, which this page does not ask";

export const DRAWER_PAGE: PageProtocol<DrawerToPage, DrawerToHost> = {
  page: 'cajon',
  toPage: {
    'mirvane-activate': true, 'mirvane-flush': true, 'mirvane-load': true, 'mirvane-theme': true, 'mirvane-lang': true,
    'mirvane-confirmed': UNASKED, 'mirvane-atmax': true, 'mirvane-picked': true, 'mirvane-pick-cancel': true, 'mirvane-group-picked': true,
    'mirvane-preview-result': true, 'mirvane-copy-result': true, 'mirvane-paste-empty': true,
  },
  toHost: {
    'mirvane-parse': true, 'mirvane-ready': true, 'mirvane-flushed': true, 'mirvane-confirm': true, 'mirvane-size': true,
    'mirvane-save': true, 'mirvane-open': true, 'mirvane-close': true, 'mirvane-promote': true, 'mirvane-return': true,
    'mirvane-pick': true, 'mirvane-pick-cancel': true, 'mirvane-pick-group': true, 'mirvane-preview': true,
    'mirvane-copy': true, 'mirvane-paste': true,
  },
};

export const TEASER_PAGE: PageProtocol<TeaserToPage, TeaserToHost> = {
  page: 'apagado',
  toPage: {
    'mirvane-activate': true, 'mirvane-flush': true, 'mirvane-load': true, 'mirvane-theme': true, 'mirvane-lang': true,
    'mirvane-confirmed': UNASKED,
  },
  toHost: {
    'mirvane-parse': true, 'mirvane-ready': true, 'mirvane-flushed': true, 'mirvane-confirm': true, 'mirvane-size': true,
    'mirvane-apagado-teaser': true,
    'mirvane-close': true,
    'mirvane-open': 'the host opens a target for either page; the teaser has none to open',
  },
};
