// The page kit's question, run as a page runs it: the kit's script in a window of its own whose
// host is the test, hearing the host's answers through the kit's own listener.
import { describe, expect, it } from 'vitest';
import { readKit } from '../../../resources/kit/stamp.mjs';

interface Kit {
  confirmBox(message: unknown): Promise<boolean>;
  confirmAnswered(m: unknown): void;
  listenToHost(handlers: Record<string, (m: unknown) => void>): void;
}

function page() {
  const sent: { type: string; id: number; message: string }[] = [];
  const listeners: ((e: { source: unknown; origin: string; data: unknown }) => void)[] = [];
  const parent = { postMessage: (msg: (typeof sent)[number]) => void sent.push(msg) };
  const window = { parent, addEventListener: (_type: string, fn: (typeof listeners)[number]) => void listeners.push(fn) };
  const kit = new Function('window', `${readKit()['page-kit.js']}\nreturn { confirmBox, confirmAnswered, listenToHost };`)(window) as Kit;
  kit.listenToHost({ 'mirvane-confirmed': kit.confirmAnswered });
  const answer = (data: unknown) => listeners.forEach((l) => l({ source: parent, origin: 'app://localhost', data }));
  return { kit, sent, answer };
}

// What a promise has settled to by now, or 'waiting'.
async function state(p: Promise<boolean>): Promise<boolean | 'waiting'> {
  return Promise.race([p, new Promise<'waiting'>((r) => setTimeout(() => r('waiting'), 0))]);
}

describe("the page kit's question", () => {
  it('each question gets its own answer, by its id, in whatever order they come', async () => {
    const { kit, sent, answer } = page();
    const first = kit.confirmBox('Delete the note “Cielo”?');
    const second = kit.confirmBox('Delete the palette “Skin”?');
    expect(sent).toEqual([
      { type: 'mirvane-confirm', id: 1, message: 'Delete the note “Cielo”?' },
      { type: 'mirvane-confirm', id: 2, message: 'Delete the palette “Skin”?' },
    ]);
    answer({ type: 'mirvane-confirmed', id: 2, ok: true });
    expect(await state(second)).toBe(true);
    expect(await state(first)).toBe('waiting');
    answer({ type: 'mirvane-confirmed', id: 1, ok: false });
    expect(await first).toBe(false);
  });

  it.each([
    ['ok as a text', 'true'],
    ['ok as a number', 1],
    ['no ok', undefined],
  ])('an answer with %s is Cancel', async (_name, ok) => {
    const { kit, answer } = page();
    const asked = kit.confirmBox('Delete?');
    answer({ type: 'mirvane-confirmed', id: 1, ok });
    expect(await asked).toBe(false);
  });

  it('an answer to no question, or a second one, changes nothing', async () => {
    const { kit, answer } = page();
    const asked = kit.confirmBox('Delete?');
    answer({ type: 'mirvane-confirmed', id: 7, ok: true });
    expect(await state(asked)).toBe('waiting');
    answer({ type: 'mirvane-confirmed', id: 1, ok: false });
    answer({ type: 'mirvane-confirmed', id: 1, ok: true });
    expect(await asked).toBe(false);
  });

  it('the same question asked again before its answer (a double click) shares one box', async () => {
    const { kit, sent, answer } = page();
    const a = kit.confirmBox('Delete?');
    const b = kit.confirmBox('Delete?');
    expect(sent).toHaveLength(1);
    answer({ type: 'mirvane-confirmed', id: 1, ok: true });
    expect([await a, await b]).toEqual([true, true]);
    void kit.confirmBox('Delete?'); // answered: asked anew
    expect(sent.map((m) => m.id)).toEqual([1, 2]);
  });
});

describe("the page kit's hold of the host's documents during a press", () => {
  // Steps: 'down' and 'up' a mouse button, 'blur' the window losing the focus, 'field-blur' a
  // field's blur (which the window's listeners see too), 'tick' a turn of the event loop, a
  // number the host's document.
  type Step = 'down' | 'up' | 'blur' | 'field-blur' | 'tick' | number;
  async function run(steps: Step[]): Promise<number[][]> {
    const listeners: Record<string, ((e: { target: unknown }) => void)[]> = {};
    const window = {
      parent: { postMessage: () => {} },
      addEventListener: (type: string, fn: (e: { target: unknown }) => void) => void (listeners[type] ??= []).push(fn),
    };
    const fire = (type: string, target: unknown = window) => (listeners[type] ?? []).forEach((l) => l({ target }));
    const heldDuringPress = new Function('window', `${readKit()['page-kit.js']}\nreturn heldDuringPress;`)(window) as (
      take: (v: number) => void,
    ) => (v: number) => void;
    const taken: number[] = [];
    const give = heldDuringPress((v) => taken.push(v));
    const seen: number[][] = [];
    for (const step of steps) {
      if (typeof step === 'number') give(step);
      else if (step === 'tick') await new Promise((r) => setTimeout(r, 0));
      else if (step === 'down') fire('mousedown');
      else if (step === 'up') fire('mouseup');
      else if (step === 'blur') fire('blur');
      else fire('blur', {});
      seen.push([...taken]);
    }
    return seen;
  }

  it.each<[string, Step[], number[][]]>([
    ['none during no press: taken at once', [1, 2], [[1], [1, 2]]],
    ['one during a press: taken after the release and its click', ['down', 1, 'up', 'tick'], [[], [], [], [1]]],
    ['several during a press: each, in order', ['down', 1, 2, 'up', 'tick'], [[], [], [], [], [1, 2]]],
    ['the window losing the focus ends the press', ['down', 1, 'blur', 'tick'], [[], [], [], [1]]],
    ["a field's blur does not", ['down', 1, 'field-blur', 'tick', 'up', 'tick'], [[], [], [], [], [], [1]]],
    ['a second press before the turn keeps them', ['down', 1, 'up', 'down', 'tick', 'up', 'tick'],
      [[], [], [], [], [], [], [1]]],
  ])('%s', async (_name, steps, want) => {
    expect(await run(steps)).toEqual(want);
  });
});
