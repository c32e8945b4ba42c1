// What a dock button is and does, as plain functions: the kind a record draws as, the action
// executor that turns an action text into one input command, and the small texts a button
// shows (a chord's number, the slider's level icon).
//
// `executeAction` never rejects: the reply ("ok" or a text naming an unsupported key or
// action) is not looked at, and a rejected call is logged as "Error in <command>:".

import type { ButtonConfig } from '../shared/client/records';
import type { Commands } from '../shared/client/commands';
import type { Logger } from '../shared/logger';
import { actionKind } from '../shared/buttonActions';

export type ButtonKind = 'slider' | 'player' | 'clock' | 'timer' | 'alarm' | 'shortcut' | 'plain';

// First match wins; a record with both flags is a volume slider only.
export function buttonKind(b: Pick<ButtonConfig, 'type' | 'action' | 'isSlider' | 'isPlayer'>): ButtonKind {
  if (b.isSlider) return 'slider';
  if (b.isPlayer) return 'player';
  if (b.type !== 'system') return 'plain';
  const kind = actionKind(b.action);
  return kind === 'other' ? 'plain' : kind;
}

// A chord's keys: the text after "mix:" split at every " + ", in order, empty parts kept.
export const chordKeys = (action: string): string[] => action.slice('mix:'.length).split(' + ');

// One input command for the action, by the button's type; none for anything else.
type Input =
  | { cmd: 'do_simulate_key'; args: { key: string } }
  | { cmd: 'do_simulate_keys'; args: { keys: string[] } }
  | { cmd: 'do_simulate_media'; args: { action: string } }
  | { cmd: 'do_simulate_mouse'; args: { action: string } };

export function inputFor(action: string, type: string): Input | null {
  switch (type) {
    case 'keyboard':
      if (action.startsWith('key:')) return { cmd: 'do_simulate_key', args: { key: action.slice(4) } };
      if (action.startsWith('mix:')) return { cmd: 'do_simulate_keys', args: { keys: chordKeys(action) } };
      return null;
    case 'media':
      return { cmd: 'do_simulate_media', args: { action } };
    case 'mouse':
      return { cmd: 'do_simulate_mouse', args: { action } };
    default:
      return null;
  }
}

// Mouse actions whose synthetic click lands where the pointer is, on the button itself, and so
// comes back to it as a click of its own. The side buttons (back, forward) do not click the dock.
const CLICKS_THE_BUTTON = new Set(['leftClick']);

export const echoesOnButton = (action: string): boolean => CLICKS_THE_BUTTON.has(action);

export async function executeAction(commands: Commands, log: Logger, action: string, type: string): Promise<void> {
  const input = inputFor(action, type);
  if (!input) return;
  try {
    await (commands[input.cmd] as (a: Input['args']) => Promise<unknown>)(input.args);
  } catch (e) {
    log.error(`Error in ${input.cmd}:`, e);
  }
}

// The number a chord button shows: its inner text, else the digits after the first "Mix " of
// its label, else none.
export function chordNumber(b: Pick<ButtonConfig, 'innerText' | 'label'>): string {
  if (b.innerText) return b.innerText;
  const label = b.label ?? '';
  const at = label.indexOf('Mix ');
  const m = at < 0 ? null : /^\d+/.exec(label.slice(at + 4));
  return m ? m[0] : '';
}

export function levelIcon(level: number): string {
  if (level <= 0) return '🔇';
  if (level < 33) return '🔈';
  if (level < 66) return '🔉';
  return '🔊';
}
