// @vitest-environment happy-dom
import { afterEach, describe, expect, it } from 'vitest';
import { attachPenScrollDrag } from './penScroll';

// A 206 x 100 box at the page's origin scrolling 400 px of content, its 6 px scroll bar at the
// right: the native thumb is 25 px long and travels 75 px for 300 px of scroll.
function scrollBox(): HTMLElement {
  const el = document.createElement('div');
  el.className = 'content';
  el.style.overflowY = 'auto';
  const size = { clientHeight: 100, scrollHeight: 400, offsetWidth: 206, clientWidth: 200 };
  for (const [k, v] of Object.entries(size)) Object.defineProperty(el, k, { value: v });
  el.getBoundingClientRect = () => ({ left: 0, top: 0, right: 206, bottom: 100, width: 206, height: 100, x: 0, y: 0, toJSON() {} });
  el.setPointerCapture = () => {};
  el.releasePointerCapture = () => {};
  el.hasPointerCapture = () => true;
  document.body.appendChild(el);
  return el;
}

const pointer = (type: string, x: number, y: number, pointerType = 'pen') =>
  new PointerEvent(type, { clientX: x, clientY: y, pointerId: 7, pointerType, button: 0, bubbles: true, cancelable: true });

let remove = () => {};
afterEach(() => {
  remove();
  document.body.innerHTML = '';
});

describe('pen drag on the native scroll bar', () => {
  it('a press on the thumb (within 6 px) drags the scroll; on the track or with a mouse nothing happens', () => {
    const box = scrollBox();
    remove = attachPenScrollDrag(['.content', ':not(valid']);

    const far = pointer('pointerdown', 203, 40); // 9 px below the thumb's end
    box.dispatchEvent(far);
    expect(far.defaultPrevented).toBe(false);
    box.dispatchEvent(pointer('pointerdown', 203, 20, 'mouse'));
    box.dispatchEvent(pointer('pointermove', 203, 50));
    expect(box.scrollTop).toBe(0);

    const press = pointer('pointerdown', 203, 30); // 5 px below the thumb's end
    box.dispatchEvent(press);
    expect(press.defaultPrevented).toBe(true);
    box.dispatchEvent(pointer('pointermove', 203, 60));
    expect(box.scrollTop).toBe(120);
    box.dispatchEvent(pointer('pointerup', 203, 60));
    box.dispatchEvent(pointer('pointermove', 203, 90));
    expect(box.scrollTop).toBe(120);
  });
});
