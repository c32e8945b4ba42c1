// The page's entry: one client over the shell's bridge, one window manager and one store for
// this window, and the root view mounted into #root.
// First import: module evaluation of everything below counts toward the page's start.
import './scriptMark';

import { render } from 'preact';
import './styles/index.css';
import { createClient } from './shared/client';
import { shellBridge } from './shared/client/bridge';
import type { Logger } from './shared/logger';
import { createWindowManager } from './shared/windows/manager';
import { RootView } from './root/RootView';
import { kindStore, windowKind } from './root/kinds';
import { UPDATE_URL } from './shared/buildSettings';

const log: Logger = {
  warn: (...a) => console.warn(...a),
  error: (...a) => console.error(...a),
  debug: (...a) => console.debug(...a),
  info: (...a) => console.info(...a),
};
const client = createClient(shellBridge(window));
const windows = createWindowManager(client, log);
const store = kindStore(windowKind(client.label(), client.query()), {
  client,
  windows,
  log,
  root: document.documentElement,
  updateUrl: UPDATE_URL,
});

render(<RootView app={{ client, store, windows, log }} log={log} />, document.getElementById('root')!);
