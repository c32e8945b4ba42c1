// The page host protocol, shared by the notes, drawer and palette hosts: page addresses, the
// messages (the types of each page's two maps, the handler tables) and their readers, the
// handshake and addressing (`PageHost`), the debounced store of "mirvane-save" (`SaveQueue`),
// the guard of a page whose file could not be read (`UnreadGuard`), a page's whole document held
// over its file (`GuardedDocument`, with its three-way merges), the host's step before its window
// goes (`PageClosing`),
// the answer to a page's question (`confirmInShellBox`), the sandboxed frame and the fallback panel.
export * from './address';
export * from './messages';
export * from './save';
export * from './unread';
export * from './guarded';
export * from './merge';
export * from './closing';
export * from './confirm';
export * from './host';
export * from './frame';
export * from './themeSync';
export * from './magnifier';
export * from './console';
