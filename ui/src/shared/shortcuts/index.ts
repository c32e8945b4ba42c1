// Shortcut kinds of the drawer: one module shared by the drawer host, the store and the dock.
export { classifyShortcut, shortcutKindEmoji, IMAGE_EXTENSIONS, DOC_EXTENSIONS } from './kinds';
