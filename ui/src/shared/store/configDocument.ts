// The settings document as the front end writes it, and as it loads it back into a store.
// Pure functions, no shell:
//   buildConfigDocument  store + fresh disk copy + overrides -> the 36-key document
//   hydrateFields        a document read from disk -> the store fields it sets
//   buildExportDocument  the 29 keys of an exported settings file
//   diskCopy             a `load_config` reply -> the disk copy to merge with, or none
//   nextButtonId, withUniqueIds   the ids of the dock's buttons
//
// The merge rule: keys that other windows write through the read-modify-write ("disk-owned")
// come from the disk copy when it holds a usable value, so a save from any window leaves them as
// the disk has them; the rest always come from this window's store.

import type { AppConfig, ButtonConfig, ConfigDocument, Shortcut, WindowPosition } from '../client/records';
import { DEFAULT_CHARACTER, DEFAULT_DOCK_SIZE, DOCK_SIZES, defaultFolders, type StoreState } from './state';

// In the order the document is written.
export const SAVED_KEYS = [
  'version', 'theme', 'language', 'position', 'isFirstRun', 'configured', 'buttons', 'opacity',
  'size', 'showNames', 'textSize', 'orderMode', 'companionVisible', 'companionPosition',
  'companionSize', 'companionFlipped', 'companionCharacters', 'configuratorPosition', 'autoStart',
  'checkUpdates', 'sliderCalibrated', 'lastVolume', 'paletteVisible', 'palettePosition',
  'recolectorVisible', 'recolectorPosition', 'orletVisible', 'orletPosition', 'paletteHuntKey',
  'notepadVisible', 'notepadPosition', 'shortcutFolders', 'shortcuts', 'cajonView',
  'cajonFabCorner', 'cajonLastFolder',
] as const satisfies readonly (keyof AppConfig)[];

type Key = keyof AppConfig;
type Rule = 'store' | 'diskText' | 'diskRecord' | 'diskFlag' | 'diskList';

const RULES: Record<Key, Rule> = {
  version: 'store', position: 'store', isFirstRun: 'store', configured: 'store',
  buttons: 'store', opacity: 'store', size: 'store', showNames: 'store', textSize: 'store',
  orderMode: 'store', companionVisible: 'store', configuratorPosition: 'store',
  autoStart: 'store', checkUpdates: 'store', sliderCalibrated: 'store', lastVolume: 'store',
  paletteHuntKey: 'store',
  theme: 'diskText', language: 'diskText', cajonView: 'diskText', cajonFabCorner: 'diskText',
  cajonLastFolder: 'diskText',
  companionPosition: 'diskRecord', companionSize: 'diskRecord', notepadPosition: 'diskRecord',
  palettePosition: 'diskRecord', recolectorPosition: 'diskRecord', orletPosition: 'diskRecord',
  companionFlipped: 'diskFlag', notepadVisible: 'diskFlag', paletteVisible: 'diskFlag',
  recolectorVisible: 'diskFlag', orletVisible: 'diskFlag',
  companionCharacters: 'diskList', shortcutFolders: 'diskList', shortcuts: 'diskList',
};

export const DISK_OWNED_KEYS = SAVED_KEYS.filter((k) => RULES[k] !== 'store');

function fromDisk(rule: Rule, value: unknown): boolean {
  switch (rule) {
    case 'store':
      return false;
    case 'diskText':
      return typeof value === 'string' && value !== '';
    case 'diskRecord':
      return typeof value === 'object' && value !== null && !Array.isArray(value);
    case 'diskFlag':
      return value !== undefined && value !== null;
    case 'diskList':
      return Array.isArray(value);
  }
}

export function buildConfigDocument(
  store: StoreState,
  disk?: ConfigDocument | null,
  overrides?: Partial<AppConfig>,
): AppConfig {
  const out: Record<string, unknown> = {};
  for (const key of SAVED_KEYS) {
    const d = disk ? disk[key] : undefined;
    out[key] = disk && fromDisk(RULES[key], d) ? d : store[key];
  }
  if (!store.paletteHuntKey) out.paletteHuntKey = '';
  if (overrides) for (const [k, v] of Object.entries(overrides)) if (k in RULES) out[k] = v;
  return out as unknown as AppConfig;
}

// A `load_config` reply whose `version` is 0 is the back end's stand-in for a missing file
// (every list empty, the companion 0 x 0), not a copy of anything on disk: merging it would write
// those empty values over the store's defaults, so it counts as no disk copy.
export function diskCopy(reply: ConfigDocument | null | undefined): ConfigDocument | undefined {
  if (!reply || typeof reply !== 'object' || !reply.version) return undefined;
  return reply;
}

const present = <T>(v: T | null | undefined): v is T => v !== undefined && v !== null;
const text = (v: unknown, fallback: string) => (typeof v === 'string' && v !== '' ? v : fallback);
const position = (v: WindowPosition | null | undefined): WindowPosition =>
  present(v) && typeof v === 'object' ? v : { x: 0, y: 0 };

const FAB_CORNERS = ['tr', 'br', 'tl', 'bl'];

// The id a new button of `list` gets: one above the greatest (1 in an empty list). The list may
// come straight from the settings file, so ids that are not numbers are passed over.
export function nextButtonId(list: readonly ButtonConfig[]): number {
  return list.reduce((max, b) => (Number.isFinite(b.id) ? Math.max(max, b.id) : max), 0) + 1;
}

// The buttons with every id once: a repeated id (a hand-edited or imported file) gets a fresh one
// as a new button does, in list order, so every window that reads the file gives each button the
// same id, and the next save writes them. The first of a repeated id keeps it.
export function withUniqueIds(buttons: readonly ButtonConfig[]): ButtonConfig[] {
  const seen = new Set<number>();
  let next = nextButtonId(buttons);
  return buttons.map((b) => {
    if (!seen.has(b.id)) {
      seen.add(b.id);
      return b;
    }
    return { ...b, id: next++ };
  });
}

// The dock's scale: a saved value within the sizes the dock offers is kept as it is; one that is
// absent (the back end reads an absent key as 0), not a number or outside them is the default.
function dockSize(v: unknown): number {
  const smallest = DOCK_SIZES[0];
  const largest = DOCK_SIZES[DOCK_SIZES.length - 1];
  return typeof v === 'number' && v >= smallest && v <= largest ? v : DEFAULT_DOCK_SIZE;
}

export type HydratedFields = Omit<
  StoreState,
  'dockPlaced' | 'selectedButtonId' | 'cajonAtmax' | 'timerResetSeq' | 'timerResetId' | 'selectedButtons' |
  'isRecording' | 'recordedKeys'
>;

export function hydrateFields(doc: ConfigDocument): HydratedFields {
  const flag = (v: boolean | null | undefined, fallback: boolean) => (present(v) ? v : fallback);
  return {
    version: doc.version ? doc.version : 1,
    theme: text(doc.theme, 'dark'),
    language: text(doc.language, 'en'),
    textSize: text(doc.textSize, 'medium'),
    orderMode: text(doc.orderMode, 'ctrlDrag'),
    position: present(doc.position) ? doc.position : { x: 0, y: 0 },
    isFirstRun: doc.isFirstRun !== false,
    configured: doc.configured === true,
    buttons: Array.isArray(doc.buttons) ? withUniqueIds(doc.buttons) : [],
    opacity: Math.max(0.4, present(doc.opacity) ? doc.opacity : 0.85),
    size: dockSize(doc.size),
    showNames: flag(doc.showNames, true),
    checkUpdates: flag(doc.checkUpdates, true),
    companionVisible: flag(doc.companionVisible, false),
    companionFlipped: flag(doc.companionFlipped, false),
    autoStart: flag(doc.autoStart, false),
    sliderCalibrated: flag(doc.sliderCalibrated, false),
    notepadVisible: flag(doc.notepadVisible, false),
    paletteVisible: flag(doc.paletteVisible, false),
    recolectorVisible: flag(doc.recolectorVisible, false),
    orletVisible: flag(doc.orletVisible, false),
    lastVolume: present(doc.lastVolume) ? doc.lastVolume : 50,
    companionPosition: position(doc.companionPosition),
    configuratorPosition: position(doc.configuratorPosition),
    notepadPosition: position(doc.notepadPosition),
    palettePosition: position(doc.palettePosition),
    recolectorPosition: position(doc.recolectorPosition),
    orletPosition: position(doc.orletPosition),
    companionSize: present(doc.companionSize) ? doc.companionSize : { width: 300, height: 300 },
    companionCharacters: Array.isArray(doc.companionCharacters)
      ? doc.companionCharacters
      : [DEFAULT_CHARACTER],
    shortcutFolders:
      Array.isArray(doc.shortcutFolders) && doc.shortcutFolders.length > 0
        ? doc.shortcutFolders
        : defaultFolders(),
    shortcuts: Array.isArray(doc.shortcuts) ? doc.shortcuts : [],
    cajonView: doc.cajonView === 'icons' ? 'icons' : 'rows',
    cajonFabCorner: FAB_CORNERS.includes(doc.cajonFabCorner as string) ? doc.cajonFabCorner! : 'tr',
    cajonLastFolder: typeof doc.cajonLastFolder === 'string' ? doc.cajonLastFolder : 'f-general',
    paletteHuntKey: typeof doc.paletteHuntKey === 'string' ? doc.paletteHuntKey : '',
    isPositioning: false,
    updateAvailable: false,
    updateSeen: false,
    updateVersion: '',
    updateDownloadUrl: '',
    updateReleaseNotes: '',
  };
}

// The keys an exported settings file carries: all but the palette family's and the hunt key.
export const EXPORT_KEYS = SAVED_KEYS.filter(
  (k) =>
    ![
      'paletteVisible', 'palettePosition', 'recolectorVisible', 'recolectorPosition',
      'orletVisible', 'orletPosition', 'paletteHuntKey',
    ].includes(k),
);

export function buildExportDocument(store: StoreState, disk?: ConfigDocument | null): Partial<AppConfig> {
  const out: Record<string, unknown> = {};
  for (const key of EXPORT_KEYS) out[key] = store[key];
  if (disk) {
    for (const key of ['shortcutFolders', 'shortcuts'] as const)
      if (Array.isArray(disk[key])) out[key] = disk[key];
    for (const key of ['cajonView', 'cajonFabCorner', 'cajonLastFolder'] as const)
      if (typeof disk[key] === 'string' && disk[key] !== '') out[key] = disk[key];
  }
  return out as Partial<AppConfig>;
}

// The drawer page owns its shortcuts but not their promotion to the dock: each shortcut whose id
// (compared as text) is on disk takes the disk's `promoted` flag.
export function keepPromotion(sent: Shortcut[], disk: Shortcut[] | null | undefined): Shortcut[] {
  const promoted = new Map<string, boolean | undefined>();
  for (const s of Array.isArray(disk) ? disk : []) promoted.set(String(s.id), s.promoted);
  return sent.map((s) =>
    promoted.has(String(s.id)) ? { ...s, promoted: promoted.get(String(s.id)) } : s,
  );
}
