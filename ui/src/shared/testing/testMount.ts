// The element a view test renders into: a fresh one in the document before each test, emptied
// (so effects clean up) and removed after it. Call at the top of a test file.
import { render } from 'preact';
import { afterEach, beforeEach } from 'vitest';

export function mountPoint(): { readonly el: HTMLElement } {
  const point = { el: null as unknown as HTMLElement };
  beforeEach(() => {
    point.el = document.createElement('div');
    document.body.appendChild(point.el);
  });
  afterEach(() => {
    render(null, point.el);
    point.el.remove();
  });
  return point;
}
