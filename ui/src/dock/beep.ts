// The beep of the timer and the alarm: two short 880 Hz sine tones 0.22 s apart, each with its
// own gain stage rising exponentially to 0.22 in 20 ms and falling back to 0.0001 by 150 ms.
// Failures are silent (no audio output, a refused context): the buttons work without sound.

// The parts of a web-audio context the beep uses (the window's AudioContext in the program).
export interface BeepContext {
  readonly state: string;
  readonly currentTime: number;
  readonly destination: unknown;
  resume(): Promise<void>;
  suspend?(): Promise<void>;
  createOscillator(): OscillatorNode;
  createGain(): GainNode;
}

export const BEEP_HZ = 880;
export const TONE_STARTS = [0, 0.22];

// A context rests suspended between beeps, so an idle dock keeps no audio stream running.
export const REST_AFTER_S = 2;
const resting = new WeakMap<BeepContext, ReturnType<typeof setTimeout>>();

function restLater(ctx: BeepContext, afterS: number) {
  clearTimeout(resting.get(ctx));
  resting.set(ctx, setTimeout(() => void ctx.suspend?.().catch(() => {}), afterS * 1000));
}

export function playBeep(ctx: BeepContext): void {
  try {
    if (ctx.state === 'suspended') ctx.resume().catch(() => {});
    restLater(ctx, TONE_STARTS[TONE_STARTS.length - 1] + REST_AFTER_S);
    for (const offset of TONE_STARTS) {
      const s = ctx.currentTime + offset;
      const osc = ctx.createOscillator();
      const gain = ctx.createGain();
      osc.type = 'sine';
      osc.frequency.value = BEEP_HZ;
      gain.gain.setValueAtTime(0.0001, s);
      gain.gain.exponentialRampToValueAtTime(0.22, s + 0.02);
      gain.gain.exponentialRampToValueAtTime(0.0001, s + 0.15);
      osc.connect(gain);
      gain.connect(ctx.destination as AudioNode);
      osc.start(s);
      osc.stop(s + 0.17);
    }
  } catch {
    // no sound, no message
  }
}

// The window's audio output, made on first need (a click, or an alarm's first beep); undefined
// where the engine has none.
export function createAudioContext(): BeepContext | undefined {
  try {
    const Ctor = (globalThis as { AudioContext?: new () => BeepContext }).AudioContext;
    if (!Ctor) return undefined;
    const ctx = new Ctor();
    restLater(ctx, 0);
    return ctx;
  } catch {
    return undefined;
  }
}
