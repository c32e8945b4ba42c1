// Runs `fn` once, in the next animation frame or after `fallbackMs`, whichever comes first: a
// window that is hidden (the context menu before it shows itself) may never get an animation
// frame. Returns a cancel function.
export const FRAME_FALLBACK_MS = 50;

export function nextFrame(fn: () => void, fallbackMs = FRAME_FALLBACK_MS): () => void {
  let done = false;
  let frame: number | undefined;
  const run = () => {
    if (done) return;
    done = true;
    clearTimeout(timer);
    if (frame !== undefined) globalThis.cancelAnimationFrame?.(frame);
    fn();
  };
  const timer = setTimeout(run, fallbackMs);
  if (typeof globalThis.requestAnimationFrame === 'function') frame = globalThis.requestAnimationFrame(run);
  return () => {
    done = true;
    clearTimeout(timer);
    if (frame !== undefined) globalThis.cancelAnimationFrame?.(frame);
  };
}
