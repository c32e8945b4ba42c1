// For views whose window is created hidden and shown by the view itself once it is ready: shows
// the window `afterMs` after the view mounted unless `ready` came first (then at once). Once per
// view; a failed show is ignored.
import { useEffect, useRef } from 'preact/hooks';
import { useApp } from '../store/useStore';

export const HOST_SHOW_FALLBACK_MS = 2500;

export function useShowOnce(ready: boolean, afterMs = HOST_SHOW_FALLBACK_MS): void {
  const { client } = useApp();
  const shown = useRef(false);
  const show = () => {
    if (shown.current) return;
    shown.current = true;
    client.shell.windows.show().catch(() => {});
  };
  useEffect(() => {
    const timer = setTimeout(show, afterMs);
    return () => clearTimeout(timer);
  }, []);
  useEffect(() => {
    if (ready) show();
  }, [ready]);
}
