// The hosts' logger when a view is given none: the window's developer console.
import type { Logger } from '../logger';

export const consoleLogger: Logger = {
  warn: (...a) => console.warn(...a),
  error: (...a) => console.error(...a),
  debug: (...a) => console.debug(...a),
  info: (...a) => console.info(...a),
};
