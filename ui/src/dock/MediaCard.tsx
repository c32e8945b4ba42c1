// The media card: what the system is playing (title, artist, cover), polled every 3 s while the
// card exists, and six controls that send media keys. A poll that fails (no player, a player
// that went away) shows the card's idle look: the note icon and the "Song" and "Artist"
// placeholders. The play toggle only remembers its own last press; it is never compared with
// what the player does.
import { useEffect, useRef, useState } from 'preact/hooks';
import type { ButtonConfig, MediaInfo } from '../shared/client/records';
import { useApp } from '../shared/store/useStore';
import { useTexts } from '../shared/texts/useTexts';
import { executeAction } from './actions';
import { ButtonFrame } from './ButtonFrame';
import { useDockLog, useOpenMenu } from './dockHooks';

export const MEDIA_POLL_MS = 3000;

const IDLE: MediaInfo = { title: '', artist: '', thumbnail: '' };

const text = (v: unknown) => (typeof v === 'string' ? v : '');

export function MediaCard({ b }: { b: ButtonConfig }) {
  const { client } = useApp();
  const log = useDockLog();
  const { t } = useTexts();
  const openMenu = useOpenMenu();
  const [info, setInfo] = useState<MediaInfo>(IDLE);
  const [playing, setPlaying] = useState(false);
  const alive = useRef(true);

  useEffect(() => {
    alive.current = true;
    const poll = () =>
      client.commands.get_media_info().then(
        (m) => {
          if (!alive.current) return;
          const next = { title: text(m?.title), artist: text(m?.artist), thumbnail: text(m?.thumbnail) };
          setInfo((old) =>
            old.title === next.title && old.artist === next.artist && old.thumbnail === next.thumbnail ? old : next,
          );
        },
        () => {
          if (alive.current) setInfo(IDLE);
        },
      );
    void poll();
    const timer = setInterval(poll, MEDIA_POLL_MS);
    return () => {
      alive.current = false;
      clearInterval(timer);
    };
  }, []);

  const send = (action: string) => void executeAction(client.commands, log, action, b.type);
  const control = (label: string, action: () => void, extra = '') => (
    <button
      class={`player-ctrl-btn${extra}`}
      onClick={(e) => {
        e.stopPropagation();
        action();
      }}
    >
      {label}
    </button>
  );

  return (
    <ButtonFrame name={b.label}>
      <div
        class={`dock-btn ${b.type} player-btn`}
        title={b.label}
        onClick={(e) => e.stopPropagation()}
        onContextMenu={(e) => openMenu(e, b.id)}
      >
        <div class="player-content">
          <div class="player-art">
            {info.thumbnail ? <img class="player-art-img" src={info.thumbnail} alt="" /> : '🎵'}
          </div>
          <div class="player-info">
            <span class="player-title">{info.title || t('dock.song')}</span>
            <span class="player-artist">{info.artist || t('dock.artist')}</span>
          </div>
          <div class="player-controls">
            {control('⏮️', () => send('prev'))}
            {control(
              playing ? '⏸️' : '▶️',
              () => {
                const next = !playing;
                setPlaying(next);
                send(next ? 'play' : 'pause');
              },
              playing ? ' playing' : ' play',
            )}
            {control('⏭️', () => send('next'))}
            {control('🔊', () => send('volumeup'))}
            {control('🔉', () => send('volumedown'))}
            {control('🔇', () => send('mute'))}
          </div>
        </div>
      </div>
    </ButtonFrame>
  );
}
