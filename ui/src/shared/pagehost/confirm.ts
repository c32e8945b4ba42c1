// A host's answer to its page's question ("mirvane-confirm"): the shell's confirmation box over
// the host's own window, with the window's title, OK and Cancel. A box the shell could not show
// answers Cancel, with a warning on the window's console; so does a box that went with its page.

import type { Client } from '../client';
import type { Logger } from '../logger';

export function confirmInShellBox(client: Pick<Client, 'shell'>, log: Logger, tag: string): (message: string) => Promise<boolean> {
  return (message) =>
    client.shell.dialog.confirm({ message }).then(
      (ok) => ok === true,
      (e) => {
        log.warn(`${tag} confirm error:`, e);
        return false;
      },
    );
}
