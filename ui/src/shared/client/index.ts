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
  // A step awaited before this window goes (bridge.ts); answers its removal.
  onClosing(step: (reason: CloseReason) => unknown): Unlisten;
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

export function createClient(bridge: Bridge): Client {
  return {
    label: () => bridge.label(),
    query: () => bridge.query(),
    onClosing: (step) => bridge.onClosing(step),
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
