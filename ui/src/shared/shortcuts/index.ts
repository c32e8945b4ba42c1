// Shortcut targets: names, second lines, kinds and kind icons (kinds.ts).
export { classifyShortcut, shortcutKindEmoji, IMAGE_EXTENSIONS, DOC_EXTENSIONS } from './kinds';
export type { ClassifiedTarget, ShortcutKind } from './kinds';
