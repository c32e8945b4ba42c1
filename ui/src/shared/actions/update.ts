// Store actions of the update check, in the dock (at start-up) and the settings window: asking
// the update document whether a newer version is out, and putting its notice away. A failed
// check is logged and changes nothing.

import { APP_VERSION } from '../store/state';
import type { StoreCore } from '../store/store';
import { isVersionNewer } from './version';

// What one check found: a newer version, none (the installed one is current), or no answer at
// all, because checking is off or the update document could not be read.
export type UpdateCheck = 'newer' | 'current' | 'off' | 'failed';

// Nothing while the user has turned the check off.
export async function checkForUpdate(core: StoreCore): Promise<UpdateCheck> {
  const { client, log, updateUrl } = core.deps;
  if (!core.get().checkUpdates) return 'off';
  try {
    const info = await client.commands.check_for_update({ url: updateUrl });
    if (!isVersionNewer(info.version, APP_VERSION)) return 'current';
    core.set({
      updateAvailable: true,
      updateVersion: info.version,
      updateDownloadUrl: info.downloadUrl,
      updateReleaseNotes: info.releaseNotes,
    });
    return 'newer';
  } catch (e) {
    log.warn('Update check failed:', e);
    return 'failed';
  }
}

export const dismissUpdate = (core: StoreCore) => core.set({ updateSeen: true });

export const updateActions = { checkForUpdate, dismissUpdate };
