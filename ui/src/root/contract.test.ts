// The front end's copies of the native side's tables, held against the contract the native build
// writes from them (testing/contract.ts): the records, the settings document's keys and defaults,
// the window kinds against the permission set, the facility keys the client calls and the fake's
// refusals, the events, and the version. The command table has its own test (commands.test.ts).
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { describe, expect, it } from 'vitest';
import type {
  AppConfig,
  ButtonConfig,
  ClipboardFileEntry,
  CompanionImportResult,
  CompanionSize,
  FeedbackPayload,
  MediaInfo,
  Shortcut,
  ShortcutFolder,
  SupportState,
  SupportTexts,
  UpdateInfo,
  WindowPosition,
} from '../shared/client/records';
import { FakeBridge } from '../shared/testing/fake';
import { createShell, type ShellNotices } from '../shared/client/shell';
import type { Bridge } from '../shared/client/bridge';
import type { BackEndEvents } from '../shared/events';
import { SAVED_KEYS } from '../shared/store/configDocument';
import { APP_VERSION, initialState } from '../shared/store/state';
import { WINDOW_KINDS, windowKind, type WindowKind } from './kinds';
import {
  cajonRecord,
  companionRecord,
  configuratorRecord,
  contextMenuRecord,
  notepadRecord,
  orletRecord,
  paletteRecord,
  pinnedNoteLabel,
  pinnedNoteRecord,
  recolectorRecord,
} from '../shared/windows/records';
import {
  contract,
  contractRecord,
  matchesWindowPattern,
  permits,
  permittedWindows,
  readContract,
} from '../shared/testing/contract';

// A record's keys as a type has them: 'always' or 'optional' for each, no more and no fewer
// (the compiler checks the list against the type).
type Presence<T> = { [K in keyof T]-?: {} extends Pick<T, K> ? 'optional' : 'always' };
const shape = <T>(p: Presence<T>): Record<string, 'always' | 'optional'> => p;

// The settings document's type has SAVED_KEYS as its keys, each always there.
const savedKeysAreTheType: [Exclude<keyof AppConfig, (typeof SAVED_KEYS)[number]>] extends [never]
  ? Presence<AppConfig> extends Record<keyof AppConfig, 'always'> ? true : never
  : never = true;

// A window of each kind, by the label the views give it.
const LABELS: Record<WindowKind, string> = {
  main: 'main', configurator: 'configurator', companion: 'companion', contextmenu: 'contextmenu',
  notepad: 'notepad', stikka: pinnedNoteLabel(1_700_000_000_000, 0.5), cajon: 'cajon',
  palette: 'palette', recolector: 'recolector', orlet: 'orlet',
};

describe('the contract', () => {
  it('fails loudly where it cannot be read', () => {
    expect(() => readContract('/nonexistent/contract.json')).toThrow(
      /no contract at \/nonexistent\/contract\.json .*cmake --build build\/test --target mirvane_contract_document/,
    );
  });
});

describe('the records', () => {
  const written = (name: string) => contractRecord(name).fields.filter((f) => f.written);

  // Each type of client/records.ts (and the magnifier's event payloads) with the record it is.
  const SHAPES: Record<string, Record<string, 'always' | 'optional'>> = {
    AppConfig: Object.fromEntries(SAVED_KEYS.map((k) => [k, 'always'])),
    WindowPosition: shape<WindowPosition>({ x: 'always', y: 'always', scaleFactor: 'optional' }),
    CompanionSize: shape<CompanionSize>({ width: 'always', height: 'always' }),
    ButtonConfig: shape<ButtonConfig>({
      id: 'always', type: 'always', action: 'always', label: 'always', emoji: 'always',
      innerText: 'optional', color: 'optional', isSlider: 'optional', isPlayer: 'optional',
      offset: 'optional',
    }),
    Shortcut: shape<Shortcut>({
      id: 'always', folderId: 'always', targetPath: 'always', name: 'always', kind: 'always',
      subLabel: 'always', promoted: 'optional',
    }),
    ShortcutFolder: shape<ShortcutFolder>({ id: 'always', name: 'always', color: 'optional' }),
    UpdateInfo: shape<UpdateInfo>({ version: 'always', downloadUrl: 'always', releaseNotes: 'always' }),
    SupportState: shape<SupportState>({
      raised: 'always', goal: 'always', donors: 'always', note: 'always', updatedAt: 'always',
      texts: 'always',
    }),
    SupportTexts: shape<SupportTexts>({ title: 'always', note: 'always' }),
    FeedbackPayload: shape<FeedbackPayload>({
      name: 'always', lastname: 'optional', email: 'always', message: 'optional',
      appVersion: 'optional', language: 'optional',
    }),
    MediaInfo: shape<MediaInfo>({ title: 'always', artist: 'always', thumbnail: 'always' }),
    CompanionImportResult: shape<CompanionImportResult>({ names: 'always', skipped: 'always' }),
    ClipboardFileEntry: shape<ClipboardFileEntry>({ path: 'always', isDir: 'always' }),
    LupaCapturePayload: shape<BackEndEvents['lupa-capture']>({ hex: 'always' }),
    LupaStatePayload: shape<BackEndEvents['lupa-state']>({ on: 'always' }),
  };

  it('are typed with the keys the back end writes, and every key it requires is always there', () => {
    expect(Object.keys(SHAPES).sort()).toEqual(contract().records.map((r) => r.name).sort());
    for (const [name, keys] of Object.entries(SHAPES)) {
      const fields = written(name);
      expect({ name, keys: Object.keys(keys).sort() }).toEqual({ name, keys: fields.map((f) => f.key).sort() });
      const required = fields.filter((f) => f.required).map((f) => f.key);
      expect({ name, optional: required.filter((k) => keys[k] !== 'always') }).toEqual({ name, optional: [] });
    }
  });

  it('the settings document is saved under the keys the back end writes, never under an alias alone', () => {
    expect(savedKeysAreTheType).toBe(true);
    expect([...SAVED_KEYS].sort()).toEqual(written('AppConfig').map((f) => f.key).sort());
    const aliases = contractRecord('AppConfig').fields.flatMap((f) => (f.alias ? [f.alias] : []));
    expect(SAVED_KEYS.filter((k) => aliases.includes(k))).toEqual([]);
  });

  // Where the store's default for a saved key is not what the back end reads for an absent key,
  // and why. Every other saved key must start as the back end reads it.
  const OWN_DEFAULTS: Partial<Record<keyof AppConfig, string>> = {
    version: 'required by the back end; the front end writes documents of version 1',
    theme: 'required by the back end; a new dock is dark',
    language: 'required by the back end; a new dock speaks English',
    isFirstRun: 'a store that has read no settings yet is a first run',
    opacity: 'the look a new dock starts with',
    size: 'the look a new dock starts with; the back end reads an absent size as 0, which the dock cannot draw',
    textSize: 'the look a new dock starts with',
    orderMode: 'buttons move with a Ctrl drag until the user chooses otherwise',
    companionSize: 'the companion opens at 300 x 300: the shell refuses an empty window',
    lastVolume: 'the volume slider starts half way',
    shortcutFolders: 'the drawer starts with its General folder',
    cajonLastFolder: 'the drawer starts with its General folder',
    cajonView: 'the drawer starts as rows',
    cajonFabCorner: 'the drawer button starts top right',
  };

  it('the store starts as the back end reads a document without the key, except where it says why', () => {
    // A null member reads as an absent one (the positions' scaleFactor).
    const plain = (v: unknown): unknown =>
      v && typeof v === 'object' && !Array.isArray(v)
        ? Object.fromEntries(Object.entries(v).filter(([, m]) => m !== null).map(([k, m]) => [k, plain(m)]))
        : v;
    const start = initialState();
    for (const f of written('AppConfig')) {
      const key = f.key as keyof AppConfig;
      const own = plain(start[key]);
      if (OWN_DEFAULTS[key]) {
        // The listed differences are real ones: a key that has come to agree leaves the list.
        if (!f.required) expect({ key, own }).not.toEqual({ key, own: plain(f.whenAbsent) });
        continue;
      }
      expect(f.required, `${key} is required by the back end: say what the store starts with`).toBe(false);
      expect({ key, own }).toEqual({ key, own: plain(f.whenAbsent) });
    }
  });
});

describe('the window kinds', () => {
  it('every kind has a window the permission set grants, and every granted window is a kind', () => {
    const patterns = permittedWindows();
    for (const kind of WINDOW_KINDS) {
      const label = LABELS[kind];
      expect({ kind, label, granted: patterns.some((p) => matchesWindowPattern(p, label)) }).toEqual({
        kind, label, granted: true,
      });
      expect(windowKind(label, new URLSearchParams())).toBe(kind);
    }
    for (const pattern of patterns) {
      expect({ pattern, kinds: WINDOW_KINDS.filter((k) => matchesWindowPattern(pattern, LABELS[k])).length > 0 })
        .toEqual({ pattern, kinds: true });
    }
  });

  it('the manifest makes the dock and the views make every other kind, each under a granted label', () => {
    const made = [
      contextMenuRecord({ x: 0, y: 0 }), configuratorRecord('t'), notepadRecord('t'),
      pinnedNoteRecord(LABELS.stikka, 'n1', 't'), cajonRecord('accesos'), cajonRecord('apagado'),
      paletteRecord('t'), recolectorRecord(), orletRecord(), companionRecord(null),
    ];
    const kinds = new Set<string>(contract().windows.map((label) => windowKind(label, new URLSearchParams())));
    for (const record of made) {
      const query = new URLSearchParams(record.url.split('?')[1] ?? '');
      const kind = windowKind(record.label, query);
      expect({ label: record.label, page: query.get('window') }).toEqual({ label: record.label, page: kind });
      expect(permittedWindows().some((p) => matchesWindowPattern(p, record.label))).toBe(true);
      kinds.add(kind);
    }
    expect([...kinds].sort()).toEqual([...WINDOW_KINDS].sort());
  });
});

describe('the shell facilities', () => {
  // Every facility key the client's shell module calls, found by calling each of its functions.
  function keysCalled(): string[] {
    const keys = new Set<string>();
    const recorder: Bridge = {
      label: () => 'main',
      query: () => new URLSearchParams(),
      invoke: (cmd) => {
        keys.add(cmd);
        return Promise.resolve(null);
      },
      listen: () => Promise.resolve(() => {}),
      emit: () => Promise.resolve(),
      onClosing: () => () => {},
    };
    for (const group of Object.values(createShell(recorder))) {
      for (const call of Object.values(group)) void (call as (arg: unknown) => Promise<unknown>)({});
    }
    return [...keys].sort();
  }

  const views = Object.values(LABELS);

  it('a call the permission set lets through has a row the program routes', () => {
    const { registered, rows } = contract().facilities;
    const routed = new Set(rows.filter((r) => r.needs === null || registered.includes(r.needs)).map((r) => r.key));
    const called = keysCalled();
    expect(called.length).toBeGreaterThan(20);
    for (const key of called.filter((k) => views.some((label) => permits(k, label)))) {
      expect({ key, routed: routed.has(key) }).toEqual({ key, routed: true });
    }
  });

  it('the fake refuses exactly the calls the permission set refuses, with its text', async () => {
    const refusal = contract().permissions.refusal;
    for (const key of keysCalled()) {
      const granted = views.filter((label) => permits(key, label));
      // The fake does not tell windows apart: a key is granted to every view or to none.
      expect({ key, some: granted.length > 0 }).toEqual({ key, some: granted.length === views.length });
      const answer = await new FakeBridge().invoke(key, {}).then(
        () => null,
        (e: unknown) => e,
      );
      const refused = answer === refusal.replace('<key>', key);
      expect({ key, refused }).toEqual({ key, refused: granted.length === 0 });
    }
  });
});

describe('the events', () => {
  // The event maps' keys, checked against their types by the compiler.
  const FROM_BACK_END: Record<keyof BackEndEvents, true> = {
    'palettes-updated': true, 'notes-updated': true, 'document-set-aside': true, 'document-not-saved': true, 'document-not-read': true,
    'lupa-capture': true, 'lupa-state': true,
  };
  const FROM_SHELL: Record<keyof ShellNotices, true> = {
    'window-created': true, 'window-create-failed': true, 'window-focus': true,
    'window-file-hover': true, 'window-file-cancel': true, 'window-file-drop': true,
    'monitors-changed': true,
    'window-close-unanswered': true,
  };

  it('are typed under the names the back end and the shell send', () => {
    const sent = (from: string) => contract().events.filter((e) => e.from === from).map((e) => e.name).sort();
    expect(Object.keys(FROM_BACK_END).sort()).toEqual(sent('back end'));
    expect(Object.keys(FROM_SHELL).sort()).toEqual(sent('shell'));
  });
});

describe('the version', () => {
  it('is the project version everywhere the front end states it', () => {
    const pkg = JSON.parse(readFileSync(resolve(__dirname, '../../package.json'), 'utf8')) as { version: string };
    const { version } = contract().identity;
    expect({ packageJson: pkg.version, appVersion: APP_VERSION }).toEqual({ packageJson: version, appVersion: version });
  });
});
