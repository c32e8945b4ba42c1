// Events among windows, from the back end, and the shell's window notices: each name with its
// payload type. Front-end events go to every window (the sender included); the back end's
// magnifier events and the shell's notices are addressed to one window.
//
// Payloads listed as `null` carry nothing; listeners must not read them. The back end's and the
// shell's names are the native side's event table (src/common/events.h), which
// root/contract.test.ts compares them with.

import type { ButtonConfig } from './client/records';
import type { ShellNotices } from './client/shell';

// What the main window sends the context menu at each right click.
export interface MenuSnapshot {
  theme: string;
  opacity: number;
  size: number;
  showNames: boolean;
  textSize: string;
  orderMode: string;
  buttons: Pick<ButtonConfig, 'id' | 'action' | 'label'>[];
  selectedButtonId: number | null;
  language: string;
}

export interface AppEvents {
  // A write path (b) write landed; listeners reload the settings.
  'config-updated': null;
  'configurator-closed': null;
  'update-seen': null;
  'close-context-menu': null;
  // The context menu's page listens for snapshots now (sent once, when its view mounts).
  'context-menu-ready': null;
  'configurator-goto': { cat: string };
  'cajon-mode': { mode: 'apagado' | 'accesos' };
  'open-context-menu': MenuSnapshot;
  'menu-action': { action: string; value?: unknown };
  'mirvane-edit-note': { noteId: string };
  // A notes window's list as its page just sent it, before it is written; `gone`: the notes
  // that change deleted, each with the time (`updated`) of the copy deleted.
  'stikka-notes-changed': { notes: unknown[]; origin: string; gone?: Record<string, number> };
}

export interface BackEndEvents {
  // The palettes document `save_palettes` just wrote.
  'palettes-updated': unknown;
  // The notes document `save_notes` just wrote.
  'notes-updated': unknown;
  // A damaged config.json, palettes.json or notes.json was set aside: its name and where it went
  // (the program goes on as if it did not exist).
  'document-set-aside': { file: string; path: string };
  // A save of config.json, palettes.json or notes.json failed: the first of a spell of failures,
  // whichever window saved (the spell ends at the file's next save that succeeds, at a failure of
  // another cause, and, when the folder refused the write, once any save there succeeded).
  'document-not-saved': { file: string; path: string; cause: string };
  // A read of one of them failed (no access, a folder in its place): the first of a spell of
  // failures (it ends at the next read that succeeds, or the next save if one failed meanwhile,
  // and at a failure of another cause).
  'document-not-read': { file: string; path: string; cause: string };
  'lupa-capture': { hex: string };
  'lupa-state': { on: boolean };
}

export type EventMap = AppEvents & BackEndEvents & ShellNotices;
export type EventName = keyof EventMap;
// Only front-end events are emitted by the views.
export type EmittedEvent = keyof AppEvents;
