// What becomes of a video once the companion no longer shows it. The engine keeps a dropped
// element's media player (a pipeline of some MiB in the web process) until the element is
// collected, and the companion's small script heap gives the collector no reason to run: the
// player stayed for every switch of animation, one every 23 to 38 s. Emptying the source and
// loading again ends the player at once.
export function releasePlayer(el: HTMLMediaElement): void {
  el.pause();
  el.removeAttribute('src');
  el.load(); // a load without a source ends the player
}
