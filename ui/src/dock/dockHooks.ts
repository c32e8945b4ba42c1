// Small hooks the dock's views share: the page's logger and the right click that opens the
// context menu at the pointer.
import { useApp } from '../shared/store/useStore';
import type { Logger } from '../shared/logger';
import { contextMenuActions } from './menuChoices';

export function useDockLog(): Logger {
  return useApp().log ?? console;
}

// The click point in logical screen pixels: the window's outer position (physical, divided by its
// scale factor) plus the pointer's place in the page, plus 5 on each axis. When the position or
// the scale cannot be read, no menu opens.
export function useOpenMenu(): (e: MouseEvent, buttonId?: number) => void {
  const { client, store } = useApp(contextMenuActions);
  return (e, buttonId) => {
    e.preventDefault();
    e.stopPropagation();
    const { clientX, clientY } = e;
    const w = client.shell.windows;
    Promise.all([w.outerPosition(), w.scaleFactor()]).then(
      ([p, raw]) => {
        const s = raw > 0 ? raw : 1;
        void store.actions.openContextMenu(p.x / s + clientX + 5, p.y / s + clientY + 5, buttonId);
      },
      () => {},
    );
  };
}
