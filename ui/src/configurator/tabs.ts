// The settings window's seven tabs, in the sidebar's order, with the text and class of each
// sidebar button. The ids are the only values taken from the page's `cat` query parameter and
// from "configurator-goto"; anything else means the Media tab. Pure.
//
// The ids travel between windows and in addresses, so they keep their Spanish names:
// multimedia = Media, teclado = Keyboard, sistema = Utilities, companero = Companion,
// apoyar = Support (extras and feedback read the same in both).

import type { TextKey } from '../shared/texts/lookup';

export const TAB_IDS = ['multimedia', 'teclado', 'sistema', 'companero', 'extras', 'feedback', 'apoyar'] as const;

export type TabId = (typeof TAB_IDS)[number];

export const DEFAULT_TAB: TabId = 'multimedia';

export interface TabEntry {
  id: TabId;
  textKey: TextKey;
  className: string;
}

export const TABS: readonly TabEntry[] = [
  { id: 'multimedia', textKey: 'configurator.multimedia', className: 'menu-item' },
  { id: 'teclado', textKey: 'configurator.keyboard', className: 'menu-item' },
  { id: 'sistema', textKey: 'configurator.system', className: 'menu-item' },
  { id: 'companero', textKey: 'configurator.companion', className: 'menu-item' },
  { id: 'extras', textKey: 'configurator.extras', className: 'menu-item' },
  { id: 'feedback', textKey: 'configurator.feedback', className: 'sidebar-feedback-btn' },
  { id: 'apoyar', textKey: 'configurator.apoyar', className: 'sidebar-support-btn' },
];

export function isTabId(value: unknown): value is TabId {
  return typeof value === 'string' && (TAB_IDS as readonly string[]).includes(value);
}

export function initialTab(query: () => URLSearchParams): TabId {
  try {
    const cat = query().get('cat');
    return isTabId(cat) ? cat : DEFAULT_TAB;
  } catch {
    return DEFAULT_TAB;
  }
}
