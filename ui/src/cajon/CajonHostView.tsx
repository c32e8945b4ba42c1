// The drawer host in window `cajon`. Until the page protocol is hosted here it shows the host's
// fallback panel; the window, created hidden, shows itself after the hosts' fallback delay.
import { useShowOnce } from '../shared/windows/useShowOnce';

export function CajonHostView() {
  useShowOnce(false);
  return (
    <div class="cajon-container">
      <div class="cajon-fallback" role="status">
        <span>🗂️</span>
        <span>Cajón no disponible</span>
      </div>
    </div>
  );
}
