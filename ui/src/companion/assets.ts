// Which of the companion's media files is its resting pose (the base) and which it plays now
// and then. Pure functions over the paths `get_companion_assets` answers.
//
// Built-in files are named "idle_..." or "action_..."; an imported character's id is its file's
// base name. Images (GIF, PNG) are shown as pictures, everything else is played as a video.
import { DEFAULT_CHARACTER } from '../shared/store/state';

export const IDLE_MIN_MS = 15_000;
export const IDLE_SPREAD_MS = 15_000;
export const RETURN_MS = 8_000;

export function baseName(path: string): string {
  return path.slice(Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1);
}

export const isBuiltIn = (path: string) => /^(idle_|action_)/.test(baseName(path));
export const isImage = (path: string) => /\.(gif|png)$/i.test(path);
const isPng = (path: string) => /\.png$/i.test(path);

// The first idle WebM, else the first PNG, else the first path.
export function pickBase(paths: readonly string[]): string | null {
  return (
    paths.find((p) => baseName(p).startsWith('idle_') && /\.webm$/i.test(p)) ??
    paths.find((p) => isPng(baseName(p))) ??
    paths[0] ??
    null
  );
}

// The base for the chosen characters: the first character's own file when it is an imported
// one that is there; the built-in files' base for the built-in character (or none chosen); else
// the base of the whole list.
export function baseAssetFor(characters: readonly string[], assets: readonly string[]): string | null {
  if (assets.length === 0) return null;
  const first = characters[0];
  if (first !== undefined && first !== DEFAULT_CHARACTER) {
    const own = assets.find((a) => baseName(a) === first);
    if (own) return own;
  }
  if (first === undefined || first === DEFAULT_CHARACTER) {
    const builtIn = assets.filter(isBuiltIn);
    if (builtIn.length > 0) return pickBase(builtIn);
  }
  return pickBase(assets);
}

export interface Switch {
  to: string;
  afterMs: number;
}

// The one pending change of the shown asset: from the base, a random idle animation (never a
// PNG) after 15 to 30 s; from anything else, back to the base after 8 s. None with fewer than
// two assets. `random` answers [0, 1), as Math.random does.
export function nextSwitch(
  current: string | null,
  assets: readonly string[],
  base: string | null,
  random: () => number = Math.random,
): Switch | null {
  if (!current || assets.length < 2) return null;
  if (current === base) {
    const idle = assets.filter((a) => a !== base && !isPng(a));
    if (idle.length === 0) return null;
    const to = idle[Math.floor(random() * idle.length)];
    return { to, afterMs: IDLE_MIN_MS + random() * IDLE_SPREAD_MS };
  }
  return base ? { to: base, afterMs: RETURN_MS } : null;
}
