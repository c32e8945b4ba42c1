// The volume slider: the system's master volume, polled every 3 s while the button exists and
// set as the user moves the slider (at most once per 50 ms, and on release the level it was let
// go at, when that is not the last one sent). While the user holds it, and for 2 s after the
// last movement, poll replies do not move it. The level icon mutes and restores. A level is kept
// as the last volume once the back end has set it; one it could not set (no sound output) is
// not, and the slider reads the real level back as soon as the user lets go. Other command
// failures are ignored: the slider then starts at 50.
import { useEffect, useRef, useState } from 'preact/hooks';
import type { ButtonConfig } from '../shared/client/records';
import { useApp } from '../shared/store/useStore';
import { dockActions } from './dockActions';
import { levelIcon } from './actions';
import { ButtonFrame } from './ButtonFrame';
import { useOpenMenu } from './dockHooks';

export const VOLUME_POLL_MS = 3000;
export const USER_LOCK_MS = 2000;
export const SEND_EVERY_MS = 50;

export function VolumeSlider({ b }: { b: ButtonConfig }) {
  const { client, store } = useApp(dockActions);
  const openMenu = useOpenMenu();
  const [level, setLevel] = useState(50);
  const remembered = useRef(50);
  const muted = useRef(false);
  const locked = useRef(false);
  const lockTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const lastSentAt = useRef(0);
  // The last level sent, and whether the slider moved since its last release.
  const lastLevel = useRef<number | null>(null);
  const moved = useRef(false);
  const alive = useRef(true);
  // A level was refused since the last read: the slider shows a level nobody hears.
  const refused = useRef(false);
  const poll = useRef(() => {});

  useEffect(() => {
    alive.current = true;
    store.actions.initVolumeForSlider().then(
      (v) => {
        if (!alive.current) return;
        remembered.current = v;
        setLevel(v);
      },
      () => {},
    );
    poll.current = () =>
      void client.commands.get_volume().then(
        (v) => {
          if (!alive.current || locked.current || typeof v !== 'number') return;
          refused.current = false;
          setLevel(v);
        },
        () => {},
      );
    poll.current();
    const timer = setInterval(() => poll.current(), VOLUME_POLL_MS);
    return () => {
      alive.current = false;
      clearInterval(timer);
      clearTimeout(lockTimer.current);
    };
  }, []);

  const send = (v: number) => {
    lastLevel.current = v;
    client.commands.set_volume({ level: v }).then(
      () => store.actions.setLastVolume(v),
      () => {
        refused.current = true;
        if (alive.current && !locked.current) poll.current();
      },
    );
  };

  const unlock = () => {
    locked.current = false;
    clearTimeout(lockTimer.current);
    if (refused.current) poll.current();
  };

  // Moves come every 10-20 ms, so the last ones of a drag fall inside the 50 ms limit: the level
  // let go at is sent now, or the sound server and the next poll keep an earlier one.
  const onRelease = (e: Event) => {
    if (moved.current) {
      moved.current = false;
      const v = Math.round(Number((e.currentTarget as HTMLInputElement).value));
      if (v !== lastLevel.current) {
        lastSentAt.current = Date.now();
        send(v);
      }
    }
    unlock();
  };

  const onInput = (e: Event) => {
    const v = Math.round(Number((e.currentTarget as HTMLInputElement).value));
    setLevel(v);
    muted.current = v === 0;
    locked.current = true;
    clearTimeout(lockTimer.current);
    lockTimer.current = setTimeout(unlock, USER_LOCK_MS);
    moved.current = true;
    const now = Date.now();
    if (now - lastSentAt.current >= SEND_EVERY_MS) {
      lastSentAt.current = now;
      send(v);
    }
  };

  const onIcon = (e: MouseEvent) => {
    e.stopPropagation();
    if (muted.current) {
      setLevel(remembered.current);
      send(remembered.current);
    } else {
      remembered.current = level;
      setLevel(0);
      send(0);
    }
    muted.current = !muted.current;
  };

  return (
    <ButtonFrame name={b.label}>
      <div
        class={`dock-btn ${b.type} slider-btn`}
        title={b.label}
        style={b.color ? { borderColor: b.color } : undefined}
        onClick={(e) => e.stopPropagation()}
        onContextMenu={(e) => openMenu(e, b.id)}
      >
        <div class="slider-content">
          <span class="emoji slider-emoji" onClick={onIcon}>
            {levelIcon(level)}
          </span>
          <input
            class="volume-slider-input"
            type="range"
            min={0}
            max={100}
            value={level}
            onInput={onInput}
            onChange={onRelease}
            onMouseUp={onRelease}
          />
        </div>
      </div>
    </ButtonFrame>
  );
}
