// The one fake of the bridge, for tests: it records every call and every emitted event, answers
// scripted replies, delivers events to the page's listeners, and keeps a small desktop (monitors
// and labelled windows in physical pixels) so that window calls behave as the shell's do: a
// creation adds a window and sends "window-created" (or "window-create-failed" for a label that
// exists) to the caller, a close removes it, `center` and `set_always_on_top` are refused as the
// permission set refuses them (root/contract.test.ts holds both against the native build's
// contract), a message box is closed at once. `closing(reason)` is the shell asking this page,
// before its window goes, to run the steps it registered (`onClosing`), one after another.
//
// Unscripted application commands reject with the shell's "Command <name> not found", so a test
// sees every call it did not expect.
//
// `SettingsFile` is one config.json for the fakes of several windows: each of them reads and
// writes it, and the events each emits reach the others too, as the shell delivers them.

import type { Bridge, BridgeEvent, CloseReason, Unlisten } from '../client/bridge';
import { SETTINGS_CHANGED } from '../client/commands';
import type { Monitor, WindowRecord } from '../client/shell';

export interface FakeWindow {
  // Physical outer position and size, and the window's scale factor.
  x: number;
  y: number;
  width: number;
  height: number;
  scale: number;
  visible: boolean;
  record?: WindowRecord;
}

export interface FakeOptions {
  // The shell's label; undefined stands for a page that cannot read it.
  label?: string;
  query?: string;
  monitors?: Monitor[];
  windows?: Record<string, Partial<FakeWindow>>;
}

export interface FakeCall {
  cmd: string;
  args: Record<string, unknown>;
}

type Handler = (args: Record<string, unknown>) => unknown;

export function monitor(x: number, y: number, width: number, height: number, scaleFactor = 1): Monitor {
  return { name: `m${x},${y}`, scaleFactor, position: { x, y }, size: { width, height } };
}

const ACL = (key: string) => `Command ${key} not allowed by ACL`;

export class FakeBridge implements Bridge {
  readonly calls: FakeCall[] = [];
  readonly emitted: { event: string; payload: unknown }[] = [];
  readonly windows = new Map<string, FakeWindow>();
  monitors: Monitor[];
  // Other windows' fakes that hear this one's events.
  readonly peers: FakeBridge[] = [];
  private readonly handlers = new Map<string, Handler>();
  private readonly listeners = new Map<string, Set<(e: BridgeEvent) => void>>();
  private readonly closingSteps: ((reason: CloseReason) => unknown)[] = [];
  private readonly ownLabel: string | undefined;
  private readonly search: string;

  constructor(options: FakeOptions = {}) {
    this.ownLabel = 'label' in options ? options.label : 'main';
    this.search = options.query ?? '';
    this.monitors = options.monitors ?? [monitor(0, 0, 1920, 1080)];
    for (const [label, w] of Object.entries(options.windows ?? {})) this.addWindow(label, w);
  }

  addWindow(label: string, w: Partial<FakeWindow> = {}): FakeWindow {
    const win: FakeWindow = { x: 0, y: 0, width: 400, height: 200, scale: 1, visible: true, ...w };
    this.windows.set(label, win);
    return win;
  }

  // Scripts a command: a value, or a function of the arguments (it may throw or return a
  // promise). Replaces any earlier script and the desktop's own answer.
  reply(cmd: string, value: unknown): this {
    this.handlers.set(cmd, typeof value === 'function' ? (value as Handler) : () => value);
    return this;
  }

  fail(cmd: string, error: string): this {
    return this.reply(cmd, () => {
      throw error;
    });
  }

  callsOf(cmd: string): Record<string, unknown>[] {
    return this.calls.filter((c) => c.cmd === cmd).map((c) => c.args);
  }

  emittedOf(event: string): unknown[] {
    return this.emitted.filter((e) => e.event === event).map((e) => e.payload);
  }

  // An event arriving at this page (from another window, the back end or the shell).
  deliver(event: string, payload: unknown = null): void {
    for (const cb of [...(this.listeners.get(event) ?? [])]) cb({ event, payload });
  }

  listenerCount(event: string): number {
    return this.listeners.get(event)?.size ?? 0;
  }

  // The shell asks this page before its window goes, as it does (a failed step stops none).
  async closing(reason: CloseReason): Promise<void> {
    for (const step of [...this.closingSteps]) {
      try {
        await step(reason);
      } catch {
        // the shell's script logs it and goes on
      }
    }
  }

  get closingStepCount(): number {
    return this.closingSteps.length;
  }

  // ---- Bridge ----
  label() {
    return this.ownLabel;
  }

  query() {
    return new URLSearchParams(this.search);
  }

  invoke(cmd: string, args: Record<string, unknown> = {}): Promise<unknown> {
    this.calls.push({ cmd, args });
    const handler = this.handlers.get(cmd) ?? this.desktop(cmd);
    if (!handler) return Promise.reject(`Command ${cmd} not found`);
    try {
      return Promise.resolve(handler(args));
    } catch (e) {
      return Promise.reject(e);
    }
  }

  listen<T>(event: string, cb: (e: BridgeEvent<T>) => void): Promise<Unlisten> {
    let set = this.listeners.get(event);
    if (!set) this.listeners.set(event, (set = new Set()));
    const fn = cb as (e: BridgeEvent) => void;
    set.add(fn);
    return Promise.resolve(() => {
      set.delete(fn);
    });
  }

  onClosing(step: (reason: CloseReason) => unknown): Unlisten {
    this.closingSteps.push(step);
    return () => {
      const i = this.closingSteps.indexOf(step);
      if (i >= 0) this.closingSteps.splice(i, 1);
    };
  }

  emit(event: string, payload: unknown = null): Promise<void> {
    this.emitted.push({ event, payload });
    // The shell answers the emit first; delivery, the sender included, comes after.
    return Promise.resolve().then(() => {
      for (const fake of [this, ...this.peers]) fake.deliver(event, payload);
    });
  }

  // ---- the desktop ----
  private win(args: Record<string, unknown>): FakeWindow {
    const label = (args.label as string | undefined) ?? this.ownLabel ?? 'main';
    const w = this.windows.get(label);
    if (!w) throw `window not found: ${label}`;
    return w;
  }

  private desktop(cmd: string): Handler | undefined {
    const key = cmd.startsWith('plugin:') ? cmd.slice('plugin:'.length) : undefined;
    switch (key) {
      case 'window|get_all_windows':
        return () => [...this.windows.keys()];
      case 'window|outer_position':
        return (a) => ({ x: this.win(a).x, y: this.win(a).y });
      case 'window|inner_size':
      case 'window|outer_size':
        return (a) => ({ width: this.win(a).width, height: this.win(a).height });
      case 'window|scale_factor':
        return (a) => this.win(a).scale;
      case 'window|available_monitors':
        return () => this.monitors;
      case 'window|current_monitor':
        return (a) => {
          const w = this.win(a);
          return this.monitorAt(w.x, w.y) ?? this.monitors[0] ?? null;
        };
      case 'window|set_position':
        return (a) => {
          const w = this.win(a);
          const s = a.physical ? 1 : w.scale;
          w.x = Math.round((a.x as number) * s);
          w.y = Math.round((a.y as number) * s);
          return null;
        };
      case 'window|set_size':
        return (a) => {
          const w = this.win(a);
          const s = a.physical ? 1 : w.scale;
          w.width = Math.round((a.width as number) * s);
          w.height = Math.round((a.height as number) * s);
          return null;
        };
      case 'window|show':
      case 'window|set_focus':
        return (a) => {
          this.win(a).visible = true;
          return null;
        };
      case 'window|hide':
        return (a) => {
          this.win(a).visible = false;
          return null;
        };
      case 'window|close':
        return (a) => {
          this.win(a);
          this.windows.delete((a.label as string | undefined) ?? this.ownLabel ?? 'main');
          return null;
        };
      case 'window|center':
      case 'window|set_always_on_top':
        return () => {
          throw ACL(cmd);
        };
      case 'webview|create_webview_window':
        return (a) => this.create(a.options as WindowRecord);
      case 'autostart|enable':
      case 'autostart|disable':
      case 'window|frame_painted':
      case 'window|frame_settled':
        return () => null;
      // The user closes the message box at once (a question's too, which answers it as
      // Cancel); open and save dialogs are scripted per test.
      case 'dialog|message':
        return (a) => (a.buttons === 'okCancel' ? false : null);
      default:
        return undefined;
    }
  }

  private monitorAt(x: number, y: number): Monitor | undefined {
    return this.monitors.find(
      (m) =>
        x >= m.position.x && x < m.position.x + m.size.width &&
        y >= m.position.y && y < m.position.y + m.size.height,
    );
  }

  private create(record: WindowRecord): null {
    if (this.windows.has(record.label)) {
      const error = `a window with the label "${record.label}" already exists`;
      this.deliver('window-create-failed', { label: record.label, error });
      throw error;
    }
    const m = this.monitors[0];
    const s = m?.scaleFactor ?? 1;
    const width = Math.round(record.width * s);
    const height = Math.round(record.height * s);
    const placed = record.x !== undefined && record.y !== undefined;
    this.addWindow(record.label, {
      x: placed ? Math.round(record.x! * s) : m ? m.position.x + Math.floor((m.size.width - width) / 2) : 0,
      y: placed ? Math.round(record.y! * s) : m ? m.position.y + Math.floor((m.size.height - height) / 2) : 0,
      width,
      height,
      scale: s,
      visible: record.visible ?? true,
      record,
    });
    this.deliver('window-created', { label: record.label });
    return null;
  }
}

// What the test files below share: after `hold()` every read and write waits in `held` until the
// test answers it, and is carried out then, on the file as it is at that moment: the test chooses
// the order in which the back end runs them.
class HeldCalls<Cmd extends string> {
  private holding = false;
  readonly held: { fake: FakeBridge; cmd: Cmd; answer(): void }[] = [];

  hold(): void {
    this.holding = true;
  }

  protected run(fake: FakeBridge, cmd: Cmd, answer: () => unknown): unknown {
    if (!this.holding) return answer();
    return new Promise((ok, no) => {
      this.held.push({
        fake, cmd, answer: () => {
          try {
            ok(answer());
          } catch (e) {
            no(e);
          }
        },
      });
    });
  }
}

type SettingsCmd = 'load_config' | 'save_config';

// The settings file of one desktop, for the windows that join it: `load_config` answers a copy
// (the back end's stand-in for a missing file, version 0, while there is none), `save_config`
// replaces it, refusing as the back end does a save whose `base` is not the file as it reads now,
// and every joined window hears the events the others emit. `failNext` makes one window's next
// read or write of it fail with an error text. After `hold()` every read and write waits in
// `held` until the test answers it (`answer`, `drain`), and is carried out then, on the file as
// it is at that moment: the test chooses the order in which the back end runs them.
export class SettingsFile extends HeldCalls<SettingsCmd> {
  private readonly fakes: FakeBridge[] = [];
  private readonly failing = new Map<FakeBridge, Map<string, string>>();

  constructor(public doc: Record<string, unknown> | null = null) {
    super();
  }

  // Answers the oldest held call of `fake` for `cmd`; false when none is held.
  answer(fake: FakeBridge, cmd: SettingsCmd): boolean {
    const i = this.held.findIndex((c) => c.fake === fake && c.cmd === cmd);
    if (i < 0) return false;
    this.held.splice(i, 1)[0]!.answer();
    return true;
  }

  private reply(): Record<string, unknown> {
    return structuredClone(this.doc ?? { version: 0 });
  }

  failNext(fake: FakeBridge, cmd: SettingsCmd, error: string): void {
    const own = this.failing.get(fake) ?? new Map<string, string>();
    own.set(cmd, error);
    this.failing.set(fake, own);
  }

  private refuse(fake: FakeBridge, cmd: string): void {
    const error = this.failing.get(fake)?.get(cmd);
    if (error === undefined) return;
    this.failing.get(fake)!.delete(cmd);
    throw error;
  }

  join(fake: FakeBridge): FakeBridge {
    fake.reply('load_config', () => this.run(fake, 'load_config', () => {
      this.refuse(fake, 'load_config');
      return this.reply();
    }));
    fake.reply('save_config', (a: { config: Record<string, unknown>; base?: unknown }) => this.run(fake, 'save_config', () => {
      this.refuse(fake, 'save_config');
      if (a.base !== undefined && !sameJson(a.base, this.reply())) throw SETTINGS_CHANGED;
      this.doc = structuredClone(a.config);
      return null;
    }));
    for (const other of this.fakes) {
      other.peers.push(fake);
      fake.peers.push(other);
    }
    this.fakes.push(fake);
    return fake;
  }
}

// One palettes or notes file of one desktop, for the windows that join it, as the back end keeps
// it: the load answers a copy (null while there is none), the save replaces it, refusing with
// `changed` a save whose `base` is not the file as it reads now, and with palettes the back end
// then tells every joined window ("palettes-updated"). `refuse(cause)` fails every read and save
// (a folder turned read-only: `reads: false`; a folder in the file's place: `reads: true`) until
// `refuse(null)`. After `hold()` every call waits in `held` until the test answers it, and is
// carried out then, on the file as it is at that moment: the test chooses the order in which the
// back end runs them. `writes` counts the saves that went through.
export class DocumentFile extends HeldCalls<string> {
  private readonly fakes: FakeBridge[] = [];
  private failure: { cause: string; reads: boolean } | null = null;
  writes = 0;

  constructor(
    private readonly cmds: { load: string; save: string; changed: string; updated?: string },
    public doc: unknown = null,
  ) {
    super();
  }

  refuse(cause: string | null, reads = false): void {
    this.failure = cause === null ? null : { cause, reads };
  }

  // Answers every held call, and those they bring, in the order they came, until none is held.
  async drain(settle: () => Promise<unknown>): Promise<void> {
    for (let guard = 0; guard < 1000; guard++) {
      await settle();
      const call = this.held.shift();
      if (!call) return;
      call.answer();
    }
    throw new Error('the held calls never end');
  }

  join(fake: FakeBridge): FakeBridge {
    const { load, save, changed, updated } = this.cmds;
    fake.reply(load, () => this.run(fake, load, () => {
      if (this.failure?.reads) throw this.failure.cause;
      return structuredClone(this.doc);
    }));
    fake.reply(save, (a: { data: unknown; base?: unknown }) => this.run(fake, save, () => {
      if (this.failure) throw this.failure.cause;
      if (a.base !== undefined && !sameJson(a.base, this.doc)) throw changed;
      this.doc = structuredClone(a.data);
      this.writes += 1;
      if (updated) for (const f of this.fakes) f.deliver(updated, structuredClone(a.data));
      return null;
    }));
    this.fakes.push(fake);
    return fake;
  }
}

// Whether two JSON values are equal, whatever the order of their objects' members.
function sameJson(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (typeof a !== 'object' || typeof b !== 'object' || a === null || b === null) return false;
  if (Array.isArray(a) !== Array.isArray(b)) return false;
  const ka = Object.keys(a);
  const kb = Object.keys(b);
  if (ka.length !== kb.length) return false;
  return ka.every((k) => sameJson((a as Record<string, unknown>)[k], (b as Record<string, unknown>)[k]));
}
