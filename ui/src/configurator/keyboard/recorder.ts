// What the key recorder takes from a key press: the key value as the keyboard layout reports it
// (a shifted digit gives its symbol, an AltGr character the character itself), named the way the
// dock's key commands name keys; and the recording it makes of them. Pure.
//
// The recording is "---" (nothing recorded) or key names joined by " + " in the order of their
// first press. `pendingFromRecording` turns it into the one pending button it stands for.

import type { ButtonConfig } from '../../shared/client/records';
import type { PendingButton } from '../../shared/store/state';
import { textFor, type TextKey } from '../../shared/texts/lookup';

// Browser names of keys that the key commands spell otherwise. The arrows and the menu key are
// here because their browser names ("arrowup", "contextmenu") are not key names the commands
// know: recorded as such, the button could never be sent.
const NAMES: Record<string, string> = {
  Control: 'ctrl',
  Shift: 'shift',
  Alt: 'alt',
  Meta: 'win',
  OS: 'win',
  Super: 'win',
  ' ': 'space',
  ArrowUp: 'up',
  ArrowDown: 'down',
  ArrowLeft: 'left',
  ArrowRight: 'right',
  ContextMenu: 'menu',
};

// Presses that stand for no key of their own: AltGr only changes what the next key types (that
// character is recorded, and the key commands add AltGr back when they type it), a dead key
// waits for the key that completes it, and the input method's and unknown keys name nothing.
const SILENT = new Set(['AltGraph', 'Dead', 'Process', 'Unidentified', 'Compose']);

// The key name for a key value, or "" for a press that records nothing.
export function recordedKeyName(key: string): string {
  if (SILENT.has(key)) return '';
  return Object.hasOwn(NAMES, key) ? NAMES[key] : key.toLowerCase();
}

// Whether a key press belongs to a text field (typed text is never taken by the recorder).
export function typedIntoField(target: EventTarget | null): boolean {
  const el = target as (HTMLElement & { isContentEditable?: boolean }) | null;
  if (!el || typeof el.tagName !== 'string') return false;
  const tag = el.tagName.toLowerCase();
  return tag === 'input' || tag === 'textarea' || tag === 'select' || el.isContentEditable === true;
}

export const NOTHING_RECORDED = '---';
export const KEY_SEPARATOR = ' + ';

// Border colours of key-combination buttons, in the order they are handed out.
export const MIX_COLORS = [
  '#3b82f6', '#ef4444', '#22c55e', '#f59e0b', '#8b5cf6',
  '#ec4899', '#06b6d4', '#84cc16', '#f97316', '#14b8a6',
] as const;

// Label and inner text of a single recorded key: a text key (looked up in the store's language)
// or a fixed text. Names not listed show upper-cased, with the name itself as inner text.
const KEY_LABELS: Record<string, { text: TextKey } | { fixed: string }> = {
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
