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
