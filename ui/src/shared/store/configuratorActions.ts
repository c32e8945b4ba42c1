// The settings window's store actions: the selection of pending buttons and the key recorder
// (transient fields only), and the steps of the window that write the settings: adding the
// selection to the dock, closing, what it takes from other windows' changes, exporting and
// importing a settings file, showing or hiding the companion and managing its characters.
//
// The window's store keeps to its own changes (store.ts): each write carries only the keys it
// changed, and a step that builds on the stored buttons (Add, Add separator) or sends them
// (export) reads the file first, so what the dock changed meanwhile is kept.
//
// The recorder's text is "---" (nothing recorded) or key names joined by " + " in the order of
// their first press. `processRecordedKeys` turns it into the one pending button it stands for.
//
// Failures are logged with each step's fixed text; only the settings file and the companion's
// characters are reported to the user, in the shell's message box.

import type { AppConfig, ButtonConfig, CompanionSize, WindowPosition } from '../client/records';
import type { MessageOptions } from '../client/shell';
import { AFFILIATE_URL, CONTACT_EMAIL, PRIVACY_URL } from '../buildSettings';
import { textFor } from '../texts/lookup';
import { companionRecord } from '../windows/records';
import { buildConfigDocument, buildExportDocument, diskCopy, hydrateFields } from './configDocument';
import { SEPARATOR_BUTTON } from './dockActions';
import { DEFAULT_CHARACTER, type PendingButton } from './state';
import type { StoreCore } from './store';

// The exported settings file: one filter for both dialogs, and the name the save dialog proposes.
export const SETTINGS_FILTERS = [{ name: 'Mirvane Config', extensions: ['mirvane'] }];
export const SETTINGS_FILE_NAME = 'mirvane-config.mirvane';


export const NOTHING_RECORDED = '---';
export const KEY_SEPARATOR = ' + ';

// Border colours of key-combination buttons, in the order they are handed out.
export const MIX_COLORS = [
  '#3b82f6', '#ef4444', '#22c55e', '#f59e0b', '#8b5cf6',
  '#ec4899', '#06b6d4', '#84cc16', '#f97316', '#14b8a6',
] as const;

// Label and inner text of a single recorded key: a text key (looked up in the store's language)
// or a fixed text. Names not listed show upper-cased, with the name itself as inner text.
const KEY_LABELS: Record<string, { text: string } | { fixed: string }> = {
  space: { text: 'keys.space' },
  enter: { fixed: 'Enter' },
  backspace: { text: 'keys.backspace' },
  tab: { fixed: 'Tab' },
  escape: { fixed: 'Esc' },
  insert: { fixed: 'Insert' },
  delete: { text: 'keys.delete' },
  home: { text: 'keys.home' },
  end: { text: 'keys.end' },
  pageup: { text: 'keys.pageup' },
  pagedown: { text: 'keys.pagedown' },
  ...Object.fromEntries(Array.from({ length: 12 }, (_, i) => [`f${i + 1}`, { fixed: `F${i + 1}` }])),
};

// null when the name has no entry of its own.
export function keyLabel(name: string, language: string): string | null {
  const entry = Object.hasOwn(KEY_LABELS, name) ? KEY_LABELS[name] : undefined;
  if (!entry) return null;
  return 'text' in entry ? textFor(language, entry.text) : entry.fixed;
}

// Adds one key name to the recorder's text: the first name replaces "---", a name already in
// the text is not added again (so auto-repeat adds nothing), an empty name changes nothing.
export function appendRecordedKey(recorded: string, name: string): string {
  if (name === '') return recorded;
  if (recorded === NOTHING_RECORDED) return name;
  return recorded.split(KEY_SEPARATOR).includes(name) ? recorded : recorded + KEY_SEPARATOR + name;
}

// Two pending buttons are the same entry when these four agree (label and emoji do not count).
export function samePending(a: PendingButton, b: PendingButton): boolean {
  return (
    a.action === b.action && a.type === b.type &&
    Boolean(a.isSlider) === Boolean(b.isSlider) && Boolean(a.isPlayer) === Boolean(b.isPlayer)
  );
}

// The pending button a recording stands for, given the dock's buttons (for the number and
// colour of a new key combination) and the language of the key labels. null for "---".
export function pendingFromRecording(
  recorded: string,
  buttons: readonly ButtonConfig[],
  language: string,
): PendingButton | null {
  if (recorded === NOTHING_RECORDED) return null;
  const parts = recorded.split(KEY_SEPARATOR);
  if (parts.length === 1) {
    const label = keyLabel(recorded, language);
    return {
      emoji: '⌨️', type: 'keyboard', action: 'key:' + recorded,
      label: label ?? recorded.toUpperCase(), innerText: label ?? recorded,
    };
  }
  const mixes = buttons.filter((b) => b.type === 'keyboard' && b.action.startsWith('mix:'));
  const taken = new Set(mixes.map((b) => b.color));
  const color = MIX_COLORS.find((c) => !taken.has(c)) ?? MIX_COLORS[0];
  return { emoji: '⌨️', type: 'keyboard', action: 'mix:' + recorded, label: `Mix ${mixes.length + 1}`, color };
}

const DEFAULT_COMPANION_SIZE: CompanionSize = { width: 300, height: 300 };

// The dock's editing actions the Add button reaches, bound late: they live beside these in one
// store.
export interface ButtonTargets {
  addButton(pending: PendingButton): void;
  configureFirstButton(pending: PendingButton): void;
}

export function configuratorActions(core: StoreCore, late: () => ButtonTargets) {
  const { client, windows, log } = core.deps;
  const cmd = client.commands;
  const t = (key: string) => textFor(core.get().language, key);
  const alert = (message: string, kind: MessageOptions['kind']) =>
    client.shell.dialog.message({ message, kind }).catch((e) => log.warn('Error showing message:', e));

  // Ends the recording and makes its key or chord the whole selection; nothing while no
  // recording is under way or nothing has been pressed yet.
  function processRecordedKeys(): void {
    const s = core.get();
    if (!s.isRecording) return;
    const pending = pendingFromRecording(s.recordedKeys, s.buttons, s.language);
    if (!pending) return;
    core.set({ isRecording: false, recordedKeys: NOTHING_RECORDED, selectedButtons: [pending] });
  }

  // Step of Close: its own position, then the merge write with it; the window closes whatever
  // happened before.
  async function closeConfigurator(): Promise<void> {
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
    await cmd.close_configurator().catch((e) => log.error('Error closing configurator:', e));
  }

  return {
    setSelectedButtons: (selectedButtons: PendingButton[]) => core.set({ selectedButtons }),
    toggleSelectedButton(button: PendingButton) {
      const list = core.get().selectedButtons;
      const rest = list.filter((b) => !samePending(b, button));
      core.set({ selectedButtons: rest.length === list.length ? [...list, button] : rest });
    },
    clearSelectedButtons: () => core.set({ selectedButtons: [] }),
    setIsRecording: (isRecording: boolean) => core.set({ isRecording }),
    setRecordedKeys: (recordedKeys: string) => core.set({ recordedKeys }),
    processRecordedKeys,

    // Add: a recording under way becomes the selection; the stored buttons are read, each
    // pending button becomes a dock button after them (the first of a first run through
    // `configureFirstButton`); the settings are written at once and the window closes. Nothing
    // selected: nothing happens. A file that cannot be read adds nothing; a failed write leaves
    // the window open with the buttons in this store (the debounced save still follows).
    async addSelectedButtons(): Promise<void> {
      processRecordedKeys();
      if (core.get().selectedButtons.length === 0) return;
      if (!(await core.refresh('Error adding buttons:'))) return;
      const { selectedButtons, configured } = core.get();
      selectedButtons.forEach((pending, i) => {
        if (!configured && i === 0) late().configureFirstButton(pending);
        else late().addButton(pending);
      });
      if (await core.merge({}, 'Error adding buttons:')) await closeConfigurator();
    },
    async addSeparatorButton(): Promise<void> {
      if (!(await core.refresh('Error adding separator:'))) return;
      late().addButton(SEPARATOR_BUTTON);
      await core.merge({}, 'Error adding separator:');
    },
    closeConfigurator,

    // Another window announced a change: this window takes what is stored, but for its own
    // changes still to be written.
    takeStoredSettings: () => core.refresh('Error syncing settings:').then(() => {}),

    // The settings file. Export sends this window's store brought up to date with a fresh copy
    // (its own changes kept), the drawer's fields from that copy; import writes the file's
    // settings with the merge rule, so what other windows own on disk stays as stored, and the
    // store takes what was written. A cancelled dialog does nothing; every other failure is
    // logged and reported.
    async exportSettings(): Promise<void> {
      try {
        const filePath = await client.shell.dialog.save({ filters: SETTINGS_FILTERS, defaultPath: SETTINGS_FILE_NAME });
        if (typeof filePath !== 'string' || filePath === '') return;
        const disk = await cmd.load_config().then(diskCopy, () => undefined);
        if (disk) core.adopt(disk);
        await cmd.export_config({ config: buildExportDocument(core.get(), disk), filePath });
      } catch (e) {
        log.error('Error al exportar:', e);
        await alert(t('extras.exportError'), 'error');
        return;
      }
      await alert(t('extras.exportSuccess'), 'info');
    },
    async importSettings(): Promise<void> {
      let written = false;
      try {
        const filePath = await client.shell.dialog.open({ filters: SETTINGS_FILTERS, multiple: false });
        if (typeof filePath !== 'string' || filePath === '') return;
        const imported = { ...core.get(), ...hydrateFields(await cmd.import_config({ filePath })) };
        let config: AppConfig | undefined;
        written = await core.patch((disk) => (config = buildConfigDocument(imported, disk)), 'Error al importar:');
        // The stored language and theme win over the file's, as on disk: this window shows them.
        if (written && config) core.settle(config);
      } catch (e) {
        log.error('Error al importar:', e);
        written = false;
      }
      await alert(t(written ? 'extras.importSuccess' : 'extras.importError'), written ? 'info' : 'error');
    },

    // The Companion tab's show box. The flag is written first, with the companion's stored
    // geometry, then the window is made or shown; hiding saves where the window is, then
    // closes it. A failed write touches no window.
    async toggleCompanionWindow(): Promise<void> {
      const visible = !core.get().companionVisible;
      core.set({ companionVisible: visible });
      let position: WindowPosition = { x: 0, y: 0 };
      let size: CompanionSize = DEFAULT_COMPANION_SIZE;
      const written = await core.patch((disk) => {
        position = disk?.companionPosition ?? position;
        size = disk?.companionSize ?? size;
        return { companionVisible: visible, companionPosition: position, companionSize: size };
      }, visible ? 'Error toggling companion:' : 'Error closing companion:');
      if (!written) return;
      try {
        const open = await windows.exists('companion');
        if (visible) {
          if (open) await windows.show('companion');
          else await windows.create(companionRecord(size, position), 'Error creating companion:').created;
          return;
        }
        if (!open) return;
        try {
          const w = client.shell.windows;
          const [p, inner, raw] = await Promise.all([w.outerPosition('companion'), w.innerSize('companion'), w.scaleFactor('companion')]);
          const s = raw > 0 ? raw : 1;
          await core.patch(
            {
              companionVisible: false,
              companionPosition: { x: p.x / s, y: p.y / s },
              companionSize: { width: inner.width / s, height: inner.height / s },
            },
            'Error saving companion position before close:',
          );
        } catch (e) {
          log.warn('Error saving companion position before close:', e);
        }
        await windows.close('companion');
      } catch (e) {
        log.error(visible ? 'Error toggling companion:' : 'Error closing companion:', e);
      }
    },

    // The imported characters' files (null when they cannot be listed).
    async listCharacters(): Promise<string[] | null> {
      try {
        return await cmd.list_companion_characters();
      } catch (e) {
        log.error('Error listing characters:', e);
        return null;
      }
    },
    // Imported characters. Both answer whether the list of files changed. An import makes no
    // character active; after a successful one, `listChanged` (the tab reading its list again)
    // runs before the success box, so the new file is listed while the box is up.
    async importCharacters(listChanged: () => Promise<unknown> = async () => {}): Promise<boolean> {
      try {
        const { names, skipped } = await cmd.import_companion_character();
        if (names.length > 0) {
          await listChanged().catch((e) => log.error('Error listing characters:', e));
          await alert(t('extras.characterImportSuccess'), 'info');
          return true;
        }
        if (skipped > 0) await alert(t('extras.characterImportError'), 'error');
      } catch (e) {
        log.error('Error importing character:', e);
        await alert(t('extras.characterImportError'), 'error');
      }
      return false;
    },
    // The update's download: the back end's opener, else the web engine's own new window. The
    // address comes from the remote document, so the page opens nothing but a web address
    // itself (a "javascript:" address would run in this window, next to the bridge).
    async openUpdateDownload(url: string): Promise<void> {
      try {
        await cmd.open_update_url({ url });
      } catch {
        try {
          if (!/^https?:\/\//i.test(url)) throw new Error(`not a web address: ${url}`);
          globalThis.open?.(url, '_blank');
        } catch (e) {
          log.error('Error opening download URL:', e);
        }
      }
    },
    openDonation: () => cmd.open_paypal().catch((e) => log.error('❌ Error opening PayPal:', e)),
    openAffiliatePage: () => cmd.open_url({ url: AFFILIATE_URL }).catch((e) => log.error('❌ Error opening affiliate link:', e)),
    openPrivacyPage: () => cmd.open_url({ url: PRIVACY_URL }).catch(() => {}),
    // Answers whether the address reached the clipboard.
    async copyContactAddress(): Promise<boolean> {
      try {
        await cmd.copy_text_to_clipboard({ text: CONTACT_EMAIL });
        return true;
      } catch (e) {
        log.error('Error copying email:', e);
        return false;
      }
    },
    async deleteCharacter(name: string): Promise<boolean> {
      try {
        await cmd.delete_companion_character({ name });
      } catch (e) {
        log.error('Error deleting character:', e);
        await alert(t('extras.characterDeleteError'), 'error');
        return false;
      }
      const list = core.get().companionCharacters;
      if (list.includes(name)) await setCharacters(list.filter((n) => n !== name));
      return true;
    },
  };

  function setCharacters(companionCharacters: string[]) {
    core.set({ companionCharacters });
    return core.patch({ companionCharacters }, 'Error saving companionCharacters:');
  }
}

// The rows of the Companion tab's character list: the active names in their order (also those
// whose file is gone), then the other imported files in the order listed.
export function characterRows(active: readonly string[], files: readonly string[]): { name: string; active: boolean }[] {
  const on = active.filter((n) => n !== DEFAULT_CHARACTER);
  return [
    ...on.map((name) => ({ name, active: true })),
    ...files.filter((n) => !on.includes(n)).map((name) => ({ name, active: false })),
  ];
}
