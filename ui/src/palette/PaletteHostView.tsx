// The palette host's view in `palette`, `recolector` and `orlet`: the page's frame (or the
// fallback panel when the page is missing), the move handle and the notice. All the host's work
// is in paletteHost.ts.
import { useEffect, useReducer, useState } from 'preact/hooks';
import { PageFallback, PageFrame, consoleLogger, useFrameState, useHostLifecycle } from '../shared/pagehost';
import { useApp } from '../shared/store/useStore';
import type { Logger } from '../shared/logger';
import { paletteActions } from './paletteActions';
import { PaletteHost } from './paletteHost';
import type { PaletteMode } from './modes';

export type { PaletteMode } from './modes';

export function PaletteHostView({ mode, log = consoleLogger }: { mode: PaletteMode; log?: Logger }) {
  const app = useApp(paletteActions);
  const [host] = useState(() => new PaletteHost(app, log, mode));
  const frame = useFrameState(host.frame);
  const [, redraw] = useReducer((n: number) => n + 1, 0);

  useEffect(() => host.onNotice(() => redraw(0)), [host]);
  useHostLifecycle(host);

  const { title, symbol } = host.modeInfo;
  return (
    <div class="palette-container">
      {frame.unavailable ? (
        <PageFallback className="palette-fallback" symbol={symbol} text={`${title} no disponible`} />
      ) : frame.address ? (
        <PageFrame host={host.page} address={frame.address} className="palette-frame" title={title} />
      ) : null}
      <div
        class="palette-drag-handle"
        title="Arrastrar"
        onMouseDown={(e) => {
          if (e.button === 0) void host.drag();
        }}
      >
        ⋮⋮
      </div>
      {host.notice !== null && <div class="palette-toast" role="status">{host.notice}</div>}
    </div>
  );
}
