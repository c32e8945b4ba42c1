// What the key recorder takes from a key press: the key value as the keyboard layout reports it
// (a shifted digit gives its symbol, an AltGr character the character itself), named the way the
// dock's key commands name keys. Pure.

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
