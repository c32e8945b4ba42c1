// The palette host in windows `palette` (mode main), `recolector` (pod) and `orlet` (pin). Until
// the page protocol is hosted here it shows the host's fallback panel; the window, created hidden
// unless the reconciliation made it, shows itself after the hosts' fallback delay.
import { useShowOnce } from '../shared/windows/useShowOnce';

export type PaletteMode = 'main' | 'pod' | 'pin';

const MODE: Record<PaletteMode, { symbol: string; title: string }> = {
  main: { symbol: '🎨', title: '🎨 Paleta' },
  pod: { symbol: '🎯', title: '🎯 Recolector' },
  pin: { symbol: '📌', title: '📌 Orlet' },
};

export function PaletteHostView({ mode }: { mode: PaletteMode }) {
  useShowOnce(false);
  const m = MODE[mode];
  return (
    <div class="palette-container">
      <div class="palette-fallback" role="status">
        <span>{m.symbol}</span>
        <span>{m.title} no disponible</span>
      </div>
    </div>
  );
}
