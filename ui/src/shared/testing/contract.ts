// The contract the native build writes from its own tables (src/app/contract/contract.h says what
// each member holds), for the tests that hold the front end's copies against it. It is read from
// MIRVANE_CONTRACT (scripts/test.sh sets it to its build's) or else from the test build's place,
// build/test/contract/contract.json.
//
// A contract that is missing or unreadable fails the test that asks for it, saying what to
// build: a comparison that cannot be made must never pass.
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';

export interface ContractArg {
  key: string;
  kind: string;
  // "shell": the application handle or the calling window, which the page never sends.
  from: 'page' | 'shell';
}

export interface ContractCommand {
  name: string;
  mode: 'main' | 'task' | 'main_worker' | 'serial';
  args: ContractArg[];
}

export interface ContractGrant {
  windows: string[];
  context: 'local' | 'remote';
  scope: number;
}

export interface ContractField {
  key: string;
  alias: string | null;
  required: boolean;
  written: boolean;
  // What a read gives the field when its key is absent, as the writer writes it; only for a
  // field that is not required.
  whenAbsent?: unknown;
}

export interface ContractRecord {
  name: string;
  fields: ContractField[];
}

export interface Contract {
  identity: { productName: string; version: string; identifier: string };
  settingsFile: string;
  // What save_config answers when the settings file changed since its `base` was read.
  settingsChanged: string;
  palettesChanged: string;
  notesChanged: string;
  windows: string[];
  commands: ContractCommand[];
  facilities: { registered: string[]; rows: { key: string; needs: string | null }[] };
  // `refusal` holds "<key>" where the refused key goes.
  permissions: { refusal: string; commands: { key: string; grants: ContractGrant[] }[] };
  records: ContractRecord[];
  events: { name: string; from: 'back end' | 'shell'; to: 'every window' | 'one window' }[];
}

const DEFAULT_PATH = resolve(__dirname, '../../../../build/test/contract/contract.json');

export function readContract(path: string): Contract {
  let text: string;
  try {
    text = readFileSync(path, 'utf8');
  } catch (e) {
    throw new Error(
      `no contract at ${path} (${String(e)}): build the native side first ` +
        '(cmake --build build/test --target mirvane_contract_document), or point MIRVANE_CONTRACT ' +
        "at a build's contract/contract.json",
    );
  }
  return JSON.parse(text) as Contract;
}

let cached: Contract | undefined;

export function contract(): Contract {
  cached ??= readContract(process.env.MIRVANE_CONTRACT || DEFAULT_PATH);
  return cached;
}

export function contractRecord(name: string): ContractRecord {
  const found = contract().records.find((r) => r.name === name);
  if (!found) throw new Error(`the contract describes no record ${name}`);
  return found;
}

// A window pattern of the permission set: `*` any run of characters, `?` one character.
export function matchesWindowPattern(pattern: string, text: string): boolean {
  const body = pattern.replace(/[.+^${}()|[\]\\]/g, '\\$&').replace(/\*/g, '.*').replace(/\?/g, '.');
  return new RegExp(`^${body}$`).test(text);
}

// Every window pattern any grant names.
export function permittedWindows(): string[] {
  const all = contract().permissions.commands.flatMap((c) => c.grants.flatMap((g) => g.windows));
  return [...new Set(all)];
}

// Whether a page of our own origin in the window `label` may call the facility key.
export function permits(key: string, label: string): boolean {
  const entry = contract().permissions.commands.find((c) => c.key === key);
  return !!entry?.grants.some((g) => g.context === 'local' && g.windows.some((w) => matchesWindowPattern(w, label)));
}
