// Store actions of the companion's window: its visibility, place and size as the view follows
// them, and writing those of the three it changed (the read-modify-write, logged on failure) once
// the user has moved or resized it; and its own close, as the Companion tab's switch closes it, for
// when the window manager closes it.

import { closeWhereItIs } from '../shared/actions/sideWindows';
import type { CompanionSize, WindowPosition } from '../shared/client/records';
import type { StoreCore } from '../shared/store/store';

export const setCompanionVisible = (core: StoreCore, companionVisible: boolean) => core.set({ companionVisible });
export const setCompanionPosition = (core: StoreCore, companionPosition: WindowPosition) => core.set({ companionPosition });
export const setCompanionSize = (core: StoreCore, companionSize: CompanionSize) => core.set({ companionSize });

// Only what this window changed: the Companion tab may have hidden it meanwhile, and a move or
// resize as the window goes must not store it shown again.
export function saveCompanionConfig(core: StoreCore): Promise<boolean> {
  return core.patch(core.own(['companionVisible', 'companionPosition', 'companionSize']), 'Error guardando companion config:');
}

export const closeCompanion = (core: StoreCore) => closeWhereItIs(core, 'companion');

export const companionActions = { setCompanionVisible, setCompanionPosition, setCompanionSize, saveCompanionConfig, closeCompanion };
