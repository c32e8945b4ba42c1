// Store actions of the settings the dock's menu and the settings window both change: the look
// (theme, language, opacity, size, names, text size, order), the palette's hunt key, the update
// check, start with login, and the companion's flip and characters.
//
// Theme, language and the companion's two are written at once with the read-modify-write; the
// rest by the debounced save. A failed write is logged with the action's text, and the field
// shows the stored value again; a refusal of start with login takes its flag back.

import type { StoreCore } from '../store/store';
import type { StoreState } from '../store/state';

function setAndSave<K extends keyof StoreState>(core: StoreCore, key: K, value: StoreState[K]): void {
  core.set({ [key]: value } as Partial<StoreState>);
  core.saveConfig();
}

export async function setTheme(core: StoreCore, theme: string): Promise<void> {
  core.set({ theme });
  core.showTheme(theme);
  await core.patch({ theme }, 'Error saving theme:');
}

export async function setLanguage(core: StoreCore, language: string): Promise<void> {
  core.set({ language });
  await core.patch({ language }, 'Error saving language:');
}

// Kept between 0.4 and 1.
export function setOpacity(core: StoreCore, value: number): void {
  core.set({ opacity: Math.min(1, Math.max(0.4, value)) });
  core.saveConfig();
}

export const setSize = (core: StoreCore, value: number) => setAndSave(core, 'size', value);
export const setShowNames = (core: StoreCore, value: boolean) => setAndSave(core, 'showNames', value);
export const setTextSize = (core: StoreCore, value: string) => setAndSave(core, 'textSize', value);
export const setOrderMode = (core: StoreCore, value: string) => setAndSave(core, 'orderMode', value);
export const setCheckUpdates = (core: StoreCore, value: boolean) => setAndSave(core, 'checkUpdates', value);
export const setPaletteHuntKey = (core: StoreCore, value: string) => setAndSave(core, 'paletteHuntKey', value);

// The facility first, then the debounced save. A refusal is logged and takes the flag back: the
// box shows what the system does. A debounced save of other changes may fire while the facility
// is asked and write the flag; the take-back then writes the value from before again, so the
// file keeps no start at login that does not exist.
export async function setAutoStart(core: StoreCore, on: boolean): Promise<void> {
  const { client, log } = core.deps;
  const takeBack = core.set({ autoStart: on });
  try {
    await (on ? client.shell.autostart.enable() : client.shell.autostart.disable());
  } catch (e) {
    log.warn('Error toggling autostart:', e);
    takeBack();
    return;
  }
  core.saveConfig();
}

export async function setCompanionFlipped(core: StoreCore, companionFlipped: boolean): Promise<void> {
  core.set({ companionFlipped });
  await core.patch({ companionFlipped }, 'Error saving companionFlipped:');
}

export async function setCompanionCharacters(core: StoreCore, companionCharacters: string[]): Promise<void> {
  core.set({ companionCharacters });
  await core.patch({ companionCharacters }, 'Error saving companionCharacters:');
}

export const settingsActions = {
  setTheme,
  setLanguage,
  setOpacity,
  setSize,
  setShowNames,
  setTextSize,
  setOrderMode,
  setCheckUpdates,
  setPaletteHuntKey,
  setAutoStart,
  setCompanionFlipped,
  setCompanionCharacters,
};
