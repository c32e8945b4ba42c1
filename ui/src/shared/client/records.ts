// The JSON records the commands carry, as the back end reads and writes them (src/records).
// Types only: the shapes of arguments and replies, with the optional keys a reader tolerates.
// root/contract.test.ts holds their keys against the back end's field tables.

export interface WindowPosition {
  x: number;
  y: number;
  // The scale factor the position was taken under; null or absent when not recorded.
  scaleFactor?: number | null;
}

export interface CompanionSize {
  width: number;
  height: number;
}

export type ButtonType = 'media' | 'keyboard' | 'mouse' | 'system' | 'extras';

export interface ButtonConfig {
  id: number;
  type: ButtonType | string;
  action: string;
  label: string;
  emoji: string;
  innerText?: string;
  color?: string;
  isSlider?: boolean;
  isPlayer?: boolean;
  offset?: WindowPosition;
}

export type ShortcutKind = 'folder' | 'image' | 'doc' | 'link' | 'other';

export interface Shortcut {
  // Ids travel as text, but older documents carry numbers: compare them as text.
  id: string | number;
  folderId: string;
  targetPath: string;
  name: string;
  kind: ShortcutKind | string;
  subLabel: string;
  promoted?: boolean;
}

export interface ShortcutFolder {
  id: string;
  name: string;
  color?: string;
}

// The settings document: the 36 keys the front end writes. Documents read from disk may lack
// any key but the first three, and a missing settings file reads as the all-empty record whose
// `version` is 0.
export interface AppConfig {
  version: number;
  theme: string;
  language: string;
  position: WindowPosition;
  isFirstRun: boolean;
  configured: boolean;
  buttons: ButtonConfig[];
  opacity: number;
  size: number;
  showNames: boolean;
  textSize: string;
  orderMode: string;
  companionVisible: boolean;
  companionPosition: WindowPosition;
  companionSize: CompanionSize;
  companionFlipped: boolean;
  companionCharacters: string[];
  configuratorPosition: WindowPosition;
  autoStart: boolean;
  checkUpdates: boolean;
  sliderCalibrated: boolean;
  lastVolume: number;
  paletteVisible: boolean;
  palettePosition: WindowPosition;
  recolectorVisible: boolean;
  recolectorPosition: WindowPosition;
  orletVisible: boolean;
  orletPosition: WindowPosition;
  paletteHuntKey: string;
  notepadVisible: boolean;
  notepadPosition: WindowPosition;
  shortcutFolders: ShortcutFolder[];
  shortcuts: Shortcut[];
  cajonView: string;
  cajonFabCorner: string;
  cajonLastFolder: string;
}

// What a reader may hand us: any key missing or null.
export type ConfigDocument = { [K in keyof AppConfig]?: AppConfig[K] | null };

export interface UpdateInfo {
  version: string;
  downloadUrl: string;
  releaseNotes: string;
}

export interface SupportTexts {
  title: string;
  note: string;
}

export interface SupportState {
  raised: number;
  goal: number;
  donors: string[];
  note: string;
  updatedAt: string;
  texts: Record<string, SupportTexts>;
}

export interface FeedbackPayload {
  name: string;
  lastname?: string;
  email: string;
  message?: string;
  appVersion?: string;
  language?: string;
}

export interface CompanionImportResult {
  names: string[];
  skipped: number;
}

export interface MediaInfo {
  title: string;
  artist: string;
  thumbnail: string;
}

export interface ClipboardFileEntry {
  path: string;
  isDir: boolean;
}
