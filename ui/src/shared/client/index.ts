// The client: everything a view or the store may ask of the shell and the back end, over one
// bridge. main.tsx makes one per page from the real bridge; tests make one from
// ../testing/fake.ts.
//
// `events.listen` hands the callback the payload only; an event whose payload is missing arrives
// as null. A listener that throws is logged by the shell's script and does not stop the others.

import type { Bridge, CloseReason, Unlisten } from './bridge';
import { createCommands, type Commands } from './commands';
import { createShell, type Shell } from './shell';
import type { AppEvents, EventMap } from '../events';

export interface Client {
  // The shell's label of this window, undefined when unreadable.
  label(): string | undefined;
  query(): URLSearchParams;
  // A step awaited before this window goes (bridge.ts); answers its removal. Steps of `page`
  // run before those of `window` (the default), each group in the order registered: what a
  // host's page still holds is written before the window's own close spends the shell's
  // second, whichever registered first.
  onClosing(step: (reason: CloseReason) => unknown, group?: ClosingGroup): Unlisten;
  commands: Commands;
  shell: Shell;
  events: {
    emit<K extends keyof AppEvents>(
      name: K,
      ...payload: AppEvents[K] extends null ? [] : [AppEvents[K]]
    ): Promise<void>;
    listen<K extends keyof EventMap>(name: K, cb: (payload: EventMap[K]) => void): Promise<Unlisten>;
  };
}

export type ClosingGroup = 'page' | 'window';

type ClosingStep = (reason: CloseReason) => unknown;

// One step of the bridge runs every step of the client in their groups' order; it is there while
// any is. A failed step stops none; the first failure is passed on once all have run, for the
// shell to log.
function closingSteps(bridge: Bridge) {
  const groups: Record<ClosingGroup, ClosingStep[]> = { page: [], window: [] };
  let stopBridge: Unlisten | undefined;
  const runAll = async (reason: CloseReason) => {
    let failure: { error: unknown } | undefined;
    for (const step of [...groups.page, ...groups.window]) {
      try {
        await step(reason);
      } catch (error) {
        failure ??= { error };
      }
    }
    if (failure) throw failure.error;
  };
  return (step: ClosingStep, group: ClosingGroup = 'window'): Unlisten => {
    // Its own entry, so the same function registered twice is removed once.
    const entry: ClosingStep = (reason) => step(reason);
    groups[group].push(entry);
    stopBridge ??= bridge.onClosing(runAll);
    return () => {
      const list = groups[group];
      const i = list.indexOf(entry);
      if (i >= 0) list.splice(i, 1);
      if (groups.page.length + groups.window.length === 0 && stopBridge) {
        stopBridge();
        stopBridge = undefined;
      }
    };
  };
}

export function createClient(bridge: Bridge): Client {
  return {
    label: () => bridge.label(),
    query: () => bridge.query(),
    onClosing: closingSteps(bridge),
    commands: createCommands(bridge),
    shell: createShell(bridge),
    events: {
      emit: (name, ...payload) => bridge.emit(name, payload[0] ?? null),
      listen: (name, cb) =>
        bridge.listen(name, (e) => cb((e.payload ?? null) as EventMap[typeof name])),
    },
  };
}

export type { Bridge, CloseReason, Unlisten } from './bridge';
