// The palette family's three modes: the palette itself (`palette`), the collector (`recolector`)
// and the pinned palette (`orlet`), with what differs between them. Pure data.

import type { StoreState } from '../shared/store/state';

export type PaletteMode = 'main' | 'pod' | 'pin';

export interface PaletteModeInfo {
  title: string;
  symbol: string;
  pod: boolean;
  pin: boolean;
  minHeight: number;
  // Put onto every height the page asks for.
  addedHeight: number;
  position: 'palettePosition' | 'recolectorPosition' | 'orletPosition';
  setPosition: 'setPalettePosition' | 'setRecolectorPosition' | 'setOrletPosition';
  save: 'savePaletteConfig' | 'saveRecolectorConfig' | 'saveOrletConfig';
  // The magnifier runs in the palette and the collector only.
  magnifier: boolean;
}

export const PALETTE_MODES: Record<PaletteMode, PaletteModeInfo> = {
  main: {
    title: '🎨 Paleta', symbol: '🎨', pod: false, pin: false, minHeight: 240, addedHeight: 0,
    position: 'palettePosition', setPosition: 'setPalettePosition', save: 'savePaletteConfig', magnifier: true,
  },
  pod: {
    title: '🎯 Recolector', symbol: '🎯', pod: true, pin: false, minHeight: 200, addedHeight: 10,
    position: 'recolectorPosition', setPosition: 'setRecolectorPosition', save: 'saveRecolectorConfig', magnifier: true,
  },
  pin: {
    title: '📌 Orlet', symbol: '📌', pod: false, pin: true, minHeight: 60, addedHeight: 10,
    position: 'orletPosition', setPosition: 'setOrletPosition', save: 'saveOrletConfig', magnifier: false,
  },
};

export type PositionKey = PaletteModeInfo['position'] & keyof StoreState;
