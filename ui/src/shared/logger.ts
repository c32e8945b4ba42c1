// Where a window's code writes its diagnostics: the page's console in the program (main.tsx), a
// recorder in tests. Nothing a logger does is shown to the user; `info` may be missing.
export interface Logger {
  warn(...args: unknown[]): void;
  error(...args: unknown[]): void;
  debug(...args: unknown[]): void;
  info?(...args: unknown[]): void;
}
