// The notes host, in the notes window and in every pinned note. Until the page protocol is
// hosted here it shows the host's fallback panel; the notes window, created hidden, shows itself
// after the hosts' fallback delay.
import { useShowOnce } from '../shared/windows/useShowOnce';

export type NotepadMode = 'notes' | 'stikka';

export function NotepadHostView({ mode }: { mode: NotepadMode }) {
  useShowOnce(mode === 'stikka');
  return (
    <div class="notepad-container">
      <div class="notepad-fallback" role="status">
        <span>📝</span>
        <span>Bloc no disponible</span>
      </div>
    </div>
  );
}
