// Version comparison for the update check. Pure.
//
// isVersionNewer(a, b): true when a is newer than b, comparing the first three dot-separated
// numbers (a part that is missing or not a number counts 0; further parts are ignored).

function parts(v: string): number[] {
  const raw = String(v).split('.');
  return [0, 1, 2].map((i) => {
    const n = Number.parseInt(raw[i] ?? '', 10);
    return Number.isFinite(n) ? n : 0;
  });
}

export function isVersionNewer(a: string, b: string): boolean {
  const pa = parts(a);
  const pb = parts(b);
  for (let i = 0; i < 3; i++) {
    if (pa[i] !== pb[i]) return pa[i] > pb[i];
  }
  return false;
}
