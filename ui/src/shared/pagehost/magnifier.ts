// The magnifier as the notes and palette hosts run it for their pages: a session over the whole
// screen except the host's own window (its outer rectangle in physical pixels, so clicks there
// still reach the page), whose "lupa-capture" and "lupa-state" come back to this window's label.
// The back end follows that window by its label from then on, so a window that grows, shrinks or
// moves while picking needs no new session.
//
// Failure: a failed start is the caller's to report (the page then uses its own picker); a
// failed stop is ignored.

import type { Client } from '../client';

export type MagnifierOutcome = { started: true } | { started: false; error?: unknown };

export async function runMagnifier(client: Client, label: string, start: boolean, once: boolean): Promise<MagnifierOutcome> {
  if (!start) {
    await client.commands.lupa_stop().catch(() => {});
    return { started: false };
  }
  try {
    const win = client.shell.windows;
    const [p, s] = await Promise.all([win.outerPosition(), win.outerSize()]);
    await client.commands.lupa_start({ x: p.x, y: p.y, w: s.width, h: s.height, once, target: label });
    return { started: true };
  } catch (error) {
    return { started: false, error };
  }
}
