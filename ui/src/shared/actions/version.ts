// Version comparison for the update check. Pure.
//
// isVersionNewer(a, b): true when a is newer than b, comparing the first three dot-separated
// numbers (a part that is missing or not a number counts 0; further parts are ignored).

// Only a part of digits alone is a number: "4-beta" counts 0, not 4. So a pre-release counts
// as the release its suffix leaves whole: "1.4-beta" as 1.0.0, not offered over 1.3.0, but
// "1.4.0-beta" and "1.4.0-rc.1" as 1.4.0, offered over 1.3.0 (and equal to 1.4.0 itself).
function parts(v: string): number[] {
  const raw = String(v).split('.');
  return [0, 1, 2].map((i) => {
    const part = raw[i] ?? '';
    return /^\d+$/.test(part) ? Number(part) : 0;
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
