// @vitest-environment happy-dom
import { afterEach, describe, expect, it } from 'vitest';
import { attachPenScrollbars, attachPenScrollDrag } from './penScroll';

// A 206 x 100 box at the page's origin scrolling 400 px of content, its 6 px scroll bar at the
// right: the native thumb is 25 px long and travels 75 px for 300 px of scroll.
function scrollBox(parent: HTMLElement = document.body): HTMLElement {
  const el = document.createElement('div');
  el.className = 'content';
  el.style.overflowY = 'auto';
  const size = { clientHeight: 100, scrollHeight: 400, offsetWidth: 206, clientWidth: 200 };
  for (const [k, v] of Object.entries(size)) Object.defineProperty(el, k, { value: v, configurable: true });
  el.getBoundingClientRect = () => ({ left: 0, top: 0, right: 206, bottom: 100, width: 206, height: 100, x: 0, y: 0, toJSON() {} });
  el.setPointerCapture = () => {};
  el.releasePointerCapture = () => {};
  el.hasPointerCapture = () => true;
  parent.appendChild(el);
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

describe('the drawn scroll bar', () => {
  const frames = () => new Promise((r) => setTimeout(r, 40));

  it('follows the scroll, hides when there is nothing to scroll, and goes with its remover', async () => {
    const anchor = document.createElement('div');
    anchor.style.position = 'relative';
    Object.defineProperty(anchor, 'offsetWidth', { value: 206 });
    anchor.getBoundingClientRect = () => ({ left: 0, top: 0, right: 206, bottom: 100, width: 206, height: 100, x: 0, y: 0, toJSON() {} });
    document.body.appendChild(anchor);
    const box = scrollBox(anchor);
    remove = attachPenScrollbars(['.content']);
    await frames();
    const bar = anchor.querySelector<HTMLElement>('.mv-penbar.on')!;
    const thumb = bar.querySelector<HTMLElement>('.mv-penbar-thumb')!;
    expect([bar.style.right, bar.style.width, bar.style.height, thumb.style.height, thumb.style.top]).toEqual(['0px', '12px', '100px', '25px', '0px']);

    box.scrollTop = 150;
    box.dispatchEvent(new Event('scroll'));
    await frames();
    expect(thumb.style.top).toBe('37.5px'); // 150 of 300 scrolled, over 75 px of travel

    Object.defineProperty(box, 'scrollHeight', { value: 101, configurable: true });
    box.appendChild(document.createElement('p')); // a change of the page
    await frames();
    expect(bar.classList.contains('on')).toBe(false);

    remove();
    expect(anchor.querySelector('.mv-penbar')).toBeNull();
  });
});
