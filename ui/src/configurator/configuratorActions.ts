// The settings window's store actions: the selection of pending buttons and the key recorder
// (transient fields only), and the steps of the window that write the settings: adding the
// selection to the dock, closing, what it takes from other windows' changes, exporting and
// importing a settings file; and the links of its tabs. The Companion tab's are in
// companion/characters.ts.
//
// The window's store keeps to its own changes (store.ts): each write carries only the keys it
// changed, and a step that builds on the stored buttons (Add, Add separator) or sends them
// (export) reads the file first, so what the dock changed meanwhile is kept.
//
// Failures are logged with each step's fixed text; only the settings file and the companion's
// characters are reported to the user, in the shell's message box.

import { SEPARATOR_BUTTON, addButton, configureFirstButton } from '../shared/actions/buttons';
import { AFFILIATE_URL, CONTACT_EMAIL, PRIVACY_URL } from '../shared/buildSettings';
import type { AppConfig, WindowPosition } from '../shared/client/records';
import type { MessageOptions } from '../shared/client/shell';
import { buildConfigDocument, buildExportDocument, diskCopy, hydrateFields } from '../shared/store/configDocument';
import type { PendingButton } from '../shared/store/state';
import type { StoreCore } from '../shared/store/store';
import { textFor, type TextKey } from '../shared/texts/lookup';
import { NOTHING_RECORDED, pendingFromRecording } from './keyboard/recorder';

// The exported settings file: one filter for both dialogs, and the name the save dialog proposes.
export const SETTINGS_FILTERS = [{ name: 'Mirvane Config', extensions: ['mirvane'] }];
export const SETTINGS_FILE_NAME = 'mirvane-config.mirvane';

// Two pending buttons are the same entry when these four agree (label and emoji do not count).
export function samePending(a: PendingButton, b: PendingButton): boolean {
  return (
    a.action === b.action && a.type === b.type &&
    Boolean(a.isSlider) === Boolean(b.isSlider) && Boolean(a.isPlayer) === Boolean(b.isPlayer)
  );
}

// The shell's message box with the text `key` in the store's language; a box that cannot be
// shown is logged.
export function tellUser(core: StoreCore, key: TextKey, kind: MessageOptions['kind']): Promise<unknown> {
  const { client, log } = core.deps;
  const message = textFor(core.get().language, key);
  return client.shell.dialog.message({ message, kind }).catch((e) => log.warn('Error showing message:', e));
}

// ---- the selection and the recorder ----

export const setSelectedButtons = (core: StoreCore, selectedButtons: PendingButton[]) => core.set({ selectedButtons });

export function toggleSelectedButton(core: StoreCore, button: PendingButton): void {
  const list = core.get().selectedButtons;
  const rest = list.filter((b) => !samePending(b, button));
  core.set({ selectedButtons: rest.length === list.length ? [...list, button] : rest });
}

export const clearSelectedButtons = (core: StoreCore) => core.set({ selectedButtons: [] });
export const setIsRecording = (core: StoreCore, isRecording: boolean) => core.set({ isRecording });
export const setRecordedKeys = (core: StoreCore, recordedKeys: string) => core.set({ recordedKeys });

// Ends the recording and makes its key or chord the whole selection; nothing while no
// recording is under way or nothing has been pressed yet.
export function processRecordedKeys(core: StoreCore): void {
  const s = core.get();
  if (!s.isRecording) return;
  const pending = pendingFromRecording(s.recordedKeys, s.buttons, s.language);
  if (!pending) return;
  core.set({ isRecording: false, recordedKeys: NOTHING_RECORDED, selectedButtons: [pending] });
}

// ---- Add, Close, other windows' changes ----

export const setConfiguratorPosition = (core: StoreCore, configuratorPosition: WindowPosition) => core.set({ configuratorPosition });

// Step of Close: its own position, then the merge write with it; the window closes whatever
// happened before.
export async function closeConfigurator(core: StoreCore): Promise<void> {
  const { client, log } = core.deps;
  try {
    const [p, s] = await Promise.all([
      client.shell.windows.outerPosition(),
      client.shell.windows.scaleFactor(),
    ]);
    const scaleFactor = s > 0 ? s : 1;
    const configuratorPosition = { x: p.x / scaleFactor, y: p.y / scaleFactor, scaleFactor };
    core.set({ configuratorPosition });
    await core.merge({ configuratorPosition }, 'Error saving on configurator close:');
  } catch (e) {
    log.warn('Error saving on configurator close:', e);
  }
  await client.events.emit('configurator-closed').catch(() => {});
  await client.commands.close_configurator().catch((e) => log.error('Error closing configurator:', e));
}

// Add: a recording under way becomes the selection; the stored buttons are read, each pending
// button becomes a dock button after them (the first of a first run through
// `configureFirstButton`); the settings are written at once and the window closes. Nothing
// selected: nothing happens. A file that cannot be read adds nothing; a failed write leaves the
// window open with the buttons the file holds and the selection as it was, to add again.
export async function addSelectedButtons(core: StoreCore): Promise<void> {
  processRecordedKeys(core);
  if (core.get().selectedButtons.length === 0) return;
  if (!(await core.refresh('Error adding buttons:'))) return;
  const { selectedButtons, configured } = core.get();
  selectedButtons.forEach((pending, i) => {
    if (!configured && i === 0) configureFirstButton(core, pending);
    else addButton(core, pending);
  });
  if (await core.merge({}, 'Error adding buttons:')) await closeConfigurator(core);
}

export async function addSeparatorButton(core: StoreCore): Promise<void> {
  if (!(await core.refresh('Error adding separator:'))) return;
  addButton(core, SEPARATOR_BUTTON);
  await core.merge({}, 'Error adding separator:');
}

// Another window announced a change: this window takes what is stored, but for its own changes
// still to be written.
export const takeStoredSettings = (core: StoreCore) => core.refresh('Error syncing settings:').then(() => {});

// ---- the settings file ----
// Export sends this window's store brought up to date with a fresh copy (its own changes kept),
// the drawer's fields from that copy; import writes the file's settings with the merge rule, so
// what other windows own on disk stays as stored, and the store takes what was written. A
// cancelled dialog does nothing; every other failure is logged and reported.

export async function exportSettings(core: StoreCore): Promise<void> {
  const { client, log } = core.deps;
  const cmd = client.commands;
  try {
    const filePath = await client.shell.dialog.save({ filters: SETTINGS_FILTERS, defaultPath: SETTINGS_FILE_NAME });
    if (typeof filePath !== 'string' || filePath === '') return;
    const disk = await cmd.load_config().then(diskCopy, () => undefined);
    if (disk) core.adopt(disk);
    await cmd.export_config({ config: buildExportDocument(core.get(), disk), filePath });
  } catch (e) {
    log.error('Error al exportar:', e);
    await tellUser(core, 'extras.exportError', 'error');
    return;
  }
  await tellUser(core, 'extras.exportSuccess', 'info');
}

export async function importSettings(core: StoreCore): Promise<void> {
  const { client, log } = core.deps;
  let written = false;
  try {
    const filePath = await client.shell.dialog.open({ filters: SETTINGS_FILTERS, multiple: false });
    if (typeof filePath !== 'string' || filePath === '') return;
    const imported = { ...core.get(), ...hydrateFields(await client.commands.import_config({ filePath })) };
    let config: AppConfig | undefined;
    written = await core.patch((disk) => (config = buildConfigDocument(imported, disk)), 'Error al importar:');
    // The stored language and theme win over the file's, as on disk: this window shows them.
    if (written && config) core.settle(config);
  } catch (e) {
    log.error('Error al importar:', e);
    written = false;
  }
  await tellUser(core, written ? 'extras.importSuccess' : 'extras.importError', written ? 'info' : 'error');
}

// ---- links ----

// The update's download: the back end's opener, else the web engine's own new window. The
// address comes from the remote document, so the page opens nothing but a web address itself
// (a "javascript:" address would run in this window, next to the bridge).
export async function openUpdateDownload(core: StoreCore, url: string): Promise<void> {
  const { client, log } = core.deps;
  try {
    await client.commands.open_update_url({ url });
  } catch {
    try {
      if (!/^https?:\/\//i.test(url)) throw new Error(`not a web address: ${url}`);
      globalThis.open?.(url, '_blank');
    } catch (e) {
      log.error('Error opening download URL:', e);
    }
  }
}

export const openDonation = (core: StoreCore) =>
  core.deps.client.commands.open_paypal().catch((e) => core.deps.log.error('❌ Error opening PayPal:', e));
export const openAffiliatePage = (core: StoreCore) =>
  core.deps.client.commands.open_url({ url: AFFILIATE_URL }).catch((e) => core.deps.log.error('❌ Error opening affiliate link:', e));
export const openPrivacyPage = (core: StoreCore) => core.deps.client.commands.open_url({ url: PRIVACY_URL }).catch(() => {});

// Answers whether the address reached the clipboard.
export async function copyContactAddress(core: StoreCore): Promise<boolean> {
  try {
    await core.deps.client.commands.copy_text_to_clipboard({ text: CONTACT_EMAIL });
    return true;
  } catch (e) {
    core.deps.log.error('Error copying email:', e);
    return false;
  }
}

export const configuratorActions = {
  setSelectedButtons,
  toggleSelectedButton,
  clearSelectedButtons,
  setIsRecording,
  setRecordedKeys,
  processRecordedKeys,
  setConfiguratorPosition,
  addSelectedButtons,
  addSeparatorButton,
  closeConfigurator,
  takeStoredSettings,
  exportSettings,
  importSettings,
  openUpdateDownload,
  openDonation,
  openAffiliatePage,
  openPrivacyPage,
  copyContactAddress,
};
