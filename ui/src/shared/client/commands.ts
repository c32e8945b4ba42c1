// The application's 45 commands as one typed table: each name with its JSON argument keys (in
// the order the back end reads them) and its reply type. `createCommands` turns the table into
// one function per command over a bridge, so no other module names a command as a string.
//
// commands.test.ts holds it against the contract the native build writes from the back end's
// table (src/app/command_table.cpp) and fails when a name or an argument key differs. Arguments the shell supplies (the application handle, the calling
// window) are not listed: the page never sends them.
//
// Failure: a command's error text is the promise's rejection, unchanged. `exit_app` answers null
// and the process ends within a second, once every window's page has written what it holds.

import type { Bridge } from './bridge';
import type {
  AppConfig,
  ClipboardFileEntry,
  CompanionImportResult,
  ConfigDocument,
  FeedbackPayload,
  MediaInfo,
  SupportState,
  UpdateInfo,
} from './records';

type None = Record<string, never>;

// name -> [arguments, reply]
export interface CommandTypes {
  load_config: [None, ConfigDocument & { version: number }];
  // `base`: the `load_config` reply the document was built on; the back end then writes only
  // while the file still reads so, and answers SETTINGS_CHANGED otherwise.
  save_config: [{ config: AppConfig; base?: ConfigDocument }, null];
  export_config: [{ config: Partial<AppConfig>; filePath: string }, null];
  import_config: [{ filePath: string }, ConfigDocument & { version: number }];
  load_palettes: [None, unknown];
  // `base`, as for save_config: the `load_palettes` reply (null: no file) the document was built
  // on; refused with PALETTES_CHANGED once the file reads otherwise. Likewise for the notes.
  save_palettes: [{ data: unknown; base?: unknown }, null];
  load_notes: [None, unknown];
  save_notes: [{ data: unknown; base?: unknown }, null];
  save_palette_png: [{ dataUrl: string; name: string }, boolean];
  get_cajon_asset: [None, string];
  get_apagado_asset: [None, string];
  get_notepad_asset: [None, string];
  get_palette_asset: [None, string];
  get_preview: [{ path: string; px: number }, string | null];
  path_is_dir: [{ path: string }, boolean];
  list_companion_characters: [None, string[]];
  import_companion_character: [None, CompanionImportResult];
  delete_companion_character: [{ name: string }, null];
  get_companion_assets: [None, string[]];
  init_companion_videos: [None, string[]];
  get_companion_video_path: [{ filename: string }, string];
  check_for_update: [{ url: string }, UpdateInfo];
  fetch_support_state: [{ url: string }, SupportState];
  submit_feedback: [{ payload: FeedbackPayload }, string];
  open_url: [{ url: string }, null];
  open_update_url: [{ url: string }, null];
  open_paypal: [None, null];
  open_shortcut: [{ target: string }, null];
  stik_tween_step: [{ x: number; y: number; w: number; h: number }, null];
  close_configurator: [None, null];
  exit_app: [None, null];
  do_simulate_key: [{ key: string }, string];
  do_simulate_keys: [{ keys: string[]; windowLabel?: string | null }, string];
  do_simulate_media: [{ action: string }, string];
  do_simulate_mouse: [{ action: string }, string];
  clipboard_file_paths: [None, ClipboardFileEntry[]];
  copy_text_to_clipboard: [{ text: string }, null];
  copy_files_to_clipboard: [{ paths: string[] }, null];
  init_volume: [None, number];
  init_volume_readonly: [{ lastVolume: number }, number];
  get_volume: [None, number];
  set_volume: [{ level: number }, null];
  get_media_info: [None, MediaInfo];
  lupa_start: [
    { x: number; y: number; w: number; h: number; once: boolean; target?: string | null },
    null,
  ];
  lupa_stop: [None, null];
}

// What `save_config` answers when the file changed since its `base` was read (held against the
// contract's `settingsChanged`).
export const SETTINGS_CHANGED = 'config.json changed since it was read';
// The same for `save_palettes` and `save_notes` (the contract's `palettesChanged`, `notesChanged`).
export const PALETTES_CHANGED = 'palettes.json changed since it was read';
export const NOTES_CHANGED = 'notes.json changed since it was read';

export type CommandName = keyof CommandTypes;
export type CommandArgs<K extends CommandName> = CommandTypes[K][0];
export type CommandReply<K extends CommandName> = CommandTypes[K][1];

// The argument keys of every command, in reading order. Kept beside the types above so that a
// key added to one and not the other fails to compile.
export const COMMAND_ARGS: { readonly [K in CommandName]: readonly (keyof CommandArgs<K>)[] } = {
  load_config: [],
  save_config: ['config', 'base'],
  export_config: ['config', 'filePath'],
  import_config: ['filePath'],
  load_palettes: [],
  save_palettes: ['data', 'base'],
  load_notes: [],
  save_notes: ['data', 'base'],
  save_palette_png: ['dataUrl', 'name'],
  get_cajon_asset: [],
  get_apagado_asset: [],
  get_notepad_asset: [],
  get_palette_asset: [],
  get_preview: ['path', 'px'],
  path_is_dir: ['path'],
  list_companion_characters: [],
  import_companion_character: [],
  delete_companion_character: ['name'],
  get_companion_assets: [],
  init_companion_videos: [],
  get_companion_video_path: ['filename'],
  check_for_update: ['url'],
  fetch_support_state: ['url'],
  submit_feedback: ['payload'],
  open_url: ['url'],
  open_update_url: ['url'],
  open_paypal: [],
  open_shortcut: ['target'],
  stik_tween_step: ['x', 'y', 'w', 'h'],
  close_configurator: [],
  exit_app: [],
  do_simulate_key: ['key'],
  do_simulate_keys: ['keys', 'windowLabel'],
  do_simulate_media: ['action'],
  do_simulate_mouse: ['action'],
  clipboard_file_paths: [],
  copy_text_to_clipboard: ['text'],
  copy_files_to_clipboard: ['paths'],
  init_volume: [],
  init_volume_readonly: ['lastVolume'],
  get_volume: [],
  set_volume: ['level'],
  get_media_info: [],
  lupa_start: ['x', 'y', 'w', 'h', 'once', 'target'],
  lupa_stop: [],
};

export type Commands = {
  [K in CommandName]: None extends CommandArgs<K>
    ? (args?: CommandArgs<K>) => Promise<CommandReply<K>>
    : (args: CommandArgs<K>) => Promise<CommandReply<K>>;
};

export function createCommands(bridge: Bridge): Commands {
  const out: Record<string, (args?: Record<string, unknown>) => Promise<unknown>> = {};
  for (const name of Object.keys(COMMAND_ARGS)) {
    out[name] = (args = {}) => bridge.invoke(name, args);
  }
  return out as unknown as Commands;
}
