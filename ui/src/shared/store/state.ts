// The store's fields and their defaults: the 36 saved keys of the settings document plus the
// window's transient state. Pure data; `initialState()` hands out a fresh copy each call.
// root/contract.test.ts holds the defaults against what the back end reads for an absent key,
// and lists where and why they differ.

import type {
  AppConfig,
  ButtonConfig,
  ShortcutFolder,
  WindowPosition,
} from '../client/records';

// The project's version (CMakeLists.txt); root/contract.test.ts holds it, and package.json's,
// against the native build's.
export const APP_VERSION = '1.3.0';
export const DEFAULT_CHARACTER = '__default__';
// The sizes the dock offers (its menu's range), smallest first, and the one a new dock has.
export const DOCK_SIZES = [0.7, 1, 1.3] as const;
export const DEFAULT_DOCK_SIZE = 1;

// A button the configurator has picked but not yet added: no `id`, no `offset`.
export type PendingButton = Omit<ButtonConfig, 'id' | 'offset'>;

export interface TransientState {
  isPositioning: boolean;
  // The dock has fitted its window to its bar and put it at its place once: until then the
  // window has the manifest's size and lies where the shell or the saved place put it.
  dockPlaced: boolean;
  selectedButtonId: number | null;
  cajonAtmax: boolean;
  updateAvailable: boolean;
  updateVersion: string;
  updateDownloadUrl: string;
  updateReleaseNotes: string;
  updateSeen: boolean;
  timerResetSeq: number;
  timerResetId: number | null;
  selectedButtons: PendingButton[];
  isRecording: boolean;
  recordedKeys: string;
}

export type StoreState = AppConfig & TransientState;

export const NO_POSITION: WindowPosition = { x: 0, y: 0 };

export function defaultFolders(): ShortcutFolder[] {
  return [{ id: 'f-general', name: 'General', color: '' }];
}

export function initialState(): StoreState {
  return {
    version: 1,
    theme: 'dark',
    language: 'en',
    position: { x: 0, y: 0 },
    isFirstRun: true,
    configured: false,
    buttons: [],
    opacity: 0.85,
    size: DEFAULT_DOCK_SIZE,
    showNames: true,
    textSize: 'medium',
    orderMode: 'ctrlDrag',
    isPositioning: false,
    dockPlaced: false,
    selectedButtonId: null,
    companionVisible: false,
    companionPosition: { x: 0, y: 0 },
    companionSize: { width: 300, height: 300 },
    companionFlipped: false,
    companionCharacters: [DEFAULT_CHARACTER],
    notepadVisible: false,
    notepadPosition: { x: 0, y: 0 },
    shortcutFolders: defaultFolders(),
    shortcuts: [],
    cajonView: 'rows',
    cajonFabCorner: 'tr',
    cajonLastFolder: 'f-general',
    cajonAtmax: false,
    paletteVisible: false,
    palettePosition: { x: 0, y: 0 },
    paletteHuntKey: '',
    recolectorVisible: false,
    recolectorPosition: { x: 0, y: 0 },
    orletVisible: false,
    orletPosition: { x: 0, y: 0 },
    configuratorPosition: { x: 0, y: 0 },
    autoStart: false,
    checkUpdates: true,
    updateAvailable: false,
    updateVersion: '',
    updateDownloadUrl: '',
    updateReleaseNotes: '',
    updateSeen: false,
    sliderCalibrated: false,
    lastVolume: 50,
    timerResetSeq: 0,
    timerResetId: null,
    selectedButtons: [],
    isRecording: false,
    recordedKeys: '---',
  };
}

export function isNoPosition(p: WindowPosition | null | undefined): boolean {
  return !p || (p.x === 0 && p.y === 0);
}
