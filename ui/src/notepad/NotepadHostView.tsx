// The notes host's view, in the notes window and in every pinned note: the page's frame (or the
// fallback panel when the page is missing) and, in the notes window, the move handle. All the
// host's work is in notepadHost.ts.
import { useState } from 'preact/hooks';
import { PageFallback, PageFrame, consoleLogger, useFrameState, useHostLifecycle } from '../shared/pagehost';
import { useApp } from '../shared/store/useStore';
import type { Logger } from '../shared/logger';
import { notepadActions } from './notepadActions';
import { NotepadHost, type NotepadMode } from './notepadHost';

export type { NotepadMode } from './notepadHost';

export function NotepadHostView({ mode, log = consoleLogger }: { mode: NotepadMode; log?: Logger }) {
  const app = useApp(notepadActions);
  const [host] = useState(() => new NotepadHost(app, log, mode, app.client.query().get('note') ?? ''));
  const frame = useFrameState(host.frame);

  useHostLifecycle(host);

  return (
    <div class="notepad-container">
      {frame.unavailable ? (
        <PageFallback className="notepad-fallback" symbol="📝" text="Bloc no disponible" />
      ) : frame.address ? (
        <PageFrame host={host.page} address={frame.address} className="notepad-frame" title="Bloc de Notas" />
      ) : null}
      {mode === 'notes' && (
        <div
          class="notepad-drag-handle"
          title="Arrastrar"
          onMouseDown={(e) => {
            if (e.button === 0) void host.drag();
          }}
        >
          ⋮⋮
        </div>
      )}
    </div>
  );
}
