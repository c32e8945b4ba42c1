// The Media tab: the six media keys and the now-playing card as pending buttons. A click toggles
// the button in the selection; the label is taken in the language of the moment of the click
// ("Play" in every language).
import { useApp, useStoreValue } from '../../shared/store/useStore';
import { configuratorActions } from '../configuratorActions';
import type { PendingButton } from '../../shared/store/state';
import { useTexts } from '../../shared/texts/useTexts';

export const MEDIA_PRESETS = [
  { emoji: '⏮️', textKey: 'multimedia.prev', action: 'prev' },
  { emoji: '▶️', textKey: 'multimedia.playPause', action: 'play' },
  { emoji: '⏭️', textKey: 'multimedia.next', action: 'next' },
  { emoji: '🔊', textKey: 'multimedia.volUp', action: 'volumeup' },
  { emoji: '🔉', textKey: 'multimedia.volDown', action: 'volumedown' },
  { emoji: '🔇', textKey: 'multimedia.mute', action: 'mute' },
] as const;

const PLAYER_CONTROLS = ['⏮️', '▶️', '⏭️', '🔊', '🔉', '🔇'];

const isPlainMedia = (b: PendingButton, action: string) =>
  b.type === 'media' && b.action === action && !b.isSlider && !b.isPlayer;

export function MediaView() {
  const { store } = useApp(configuratorActions);
  const { t } = useTexts();
  const selection = useStoreValue((s) => s.selectedButtons);
  const toggle = store.actions.toggleSelectedButton;
  const playerSelected = selection.some((b) => b.type === 'media' && b.isPlayer);

  return (
    <div class="multimedia-view">
      <h3 class="section-title">{t('multimedia.title')}</h3>
      <div class="media-grid">
        {MEDIA_PRESETS.map((p) => (
          <button
            key={p.action}
            class={`media-btn${selection.some((b) => isPlainMedia(b, p.action)) ? ' selected' : ''}`}
            onClick={() =>
              toggle({ emoji: p.emoji, label: p.action === 'play' ? 'Play' : t(p.textKey), action: p.action, type: 'media' })
            }
          >
            {p.emoji}
            <span class="label">{t(p.textKey)}</span>
          </button>
        ))}
      </div>
      <h3 class="section-title">{t('multimedia.playerTitle')}</h3>
      <div
        class={`player-card${playerSelected ? ' selected' : ''}`}
        role="button"
        onClick={() =>
          toggle({ emoji: '🎵', label: t('multimedia.player'), action: 'player', type: 'media', isPlayer: true })
        }
      >
        <div class="player-art">🎵</div>
        <div class="player-info">
          <div class="player-title">{t('multimedia.songPlaceholder')}</div>
          <div class="player-artist">{t('multimedia.artistPlaceholder')}</div>
          <div class="player-controls">
            {PLAYER_CONTROLS.map((c) => (
              <button key={c} tabIndex={-1}>
                {c}
              </button>
            ))}
          </div>
        </div>
      </div>
    </div>
  );
}
