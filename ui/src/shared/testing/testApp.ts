// Test wiring: a page's App (client, window manager, store) over the shared fake bridge, with a
// logger that records lines instead of printing them, and a root element whose classes tests
// can read. The store writes, and composes its actions, as the window kind of the fake's label
// does in the program; its type offers every kind's actions, so a test that calls one its
// window's kind lacks fails when it calls it.
import { createClient } from '../client';
import { FakeBridge, type FakeOptions } from './fake';
import type { App } from '../store/useStore';
import { kindStore, windowKind, type KindActions, type WindowKind } from '../../root/kinds';
import type { Logger } from '../logger';
import { createWindowManager } from '../windows/manager';

export interface TestApp extends App<KindActions<WindowKind>> {
  fake: FakeBridge;
  log: Logger & { lines: { level: string; text: string; error: unknown }[] };
  rootClasses: Set<string>;
}

export const TEST_UPDATE_URL = 'https://updates.example.invalid/update.json';

export function testApp(options: FakeOptions | FakeBridge = {}): TestApp {
  const fake = options instanceof FakeBridge ? options : new FakeBridge(options);
  const lines: { level: string; text: string; error: unknown }[] = [];
  const rec = (level: string) => (text: unknown, error?: unknown) => void lines.push({ level, text: String(text), error });
  const log = { warn: rec('warn'), error: rec('error'), debug: rec('debug'), info: rec('info'), lines };
  const rootClasses = new Set<string>();
  const root = {
    classList: {
      toggle: (name: string, force?: boolean) => {
        if (force ?? !rootClasses.has(name)) rootClasses.add(name);
        else rootClasses.delete(name);
      },
    },
  };
  const client = createClient(fake);
  const windows = createWindowManager(client, log);
  const store = kindStore(windowKind(client.label(), client.query()), { client, windows, log, root, updateUrl: TEST_UPDATE_URL });
  return { client, windows, store, fake, log, rootClasses };
}
