// The companion (window `companion`): the character's media over a transparent window. It loops
// the base animation, now and then plays another of the character's animations once and comes
// back; it mirrors the character on request and follows the Companion tab's choice of
// characters ("config-updated"). The strip along the top drags the window, and so does the
// character: the window takes the pointer only where the character is drawn (the shell's input
// shape), so the strip alone would take it only where the character reaches into it. Every move
// and resize is saved at once.
//
// Console lines carry "[Pebbo]". The theme class is the one the window started with.
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'preact/hooks';
import type { Unlisten } from '../shared/client';
import { DEFAULT_CHARACTER, isNoPosition } from '../shared/store/state';
import { useApp, useStoreValue } from '../shared/store/useStore';
import { companionActions } from './companionActions';
import { baseAssetFor, isImage, nextSwitch } from './assets';
import { fileAddress, useMediaAddress } from './mediaAddress';
import { releasePlayer } from './player';

type Status = 'loading' | 'ready' | 'empty' | 'error';

export function CompanionView({ random = Math.random }: { random?: () => number }) {
  const { client, store, log } = useApp(companionActions);
  const win = client.shell.windows;
  const a = store.actions;
  const flipped = useStoreValue((s) => s.companionFlipped);
  const characters = useStoreValue((s) => s.companionCharacters);
  const [theme] = useState(() => store.get().theme);
  const [status, setStatus] = useState<Status>('loading');
  const [assets, setAssets] = useState<string[]>([]);
  const [current, setCurrent] = useState<string | null>(null);
  const currentRef = useRef(current);
  currentRef.current = current;
  const lastCharacters = useRef(JSON.stringify(store.get().companionCharacters));
  const scale = useRef(1);
  const root = useRef<HTMLDivElement>(null);
  const pictures = useRef<string[]>([]);

  const base = useMemo(() => baseAssetFor(characters, assets), [characters, assets]);
  const media = useMediaAddress(status === 'ready' ? current : null, (e) => log.error('[Pebbo] Media error:', e));

  const loadAssets = async () => {
    try {
      const list = await client.commands.get_companion_assets();
      setAssets(list);
      if (list.length === 0) {
        setCurrent(null);
        setStatus('empty');
        return;
      }
      const now = currentRef.current;
      setCurrent(now && list.includes(now) ? now : baseAssetFor(store.get().companionCharacters, list));
      setStatus('ready');
    } catch (e) {
      log.error('[Pebbo] invoke error:', e);
      setStatus('error');
    }
  };

  // Start: the saved position, the media, the listener and the size observer.
  useEffect(() => {
    const saved = store.get().companionPosition;
    if (!isNoPosition(saved)) {
      win.setPosition({ x: saved.x, y: saved.y }).catch((e) => log.warn('[Pebbo] Position error:', e));
    }
    void loadAssets();
    win.scaleFactor().then((s) => (scale.current = s > 0 ? s : 1), () => {});

    const stop: Promise<Unlisten> = client.events.listen('config-updated', async () => {
      try {
        const doc = await client.commands.load_config();
        const list = Array.isArray(doc.companionCharacters) ? doc.companionCharacters : [DEFAULT_CHARACTER];
        const text = JSON.stringify(list);
        const changed = text !== lastCharacters.current;
        lastCharacters.current = text;
        store.take({ companionFlipped: doc.companionFlipped ?? false, companionCharacters: list });
        if (changed) await loadAssets();
      } catch (e) {
        log.warn('[Pebbo] Flip sync error:', e);
      }
    });

    let observer: ResizeObserver | undefined;
    if (root.current && typeof ResizeObserver === 'function') {
      observer = new ResizeObserver(async () => {
        try {
          const inner = await win.innerSize();
          const s = scale.current;
          a.setCompanionSize({ width: inner.width / s, height: inner.height / s });
          await a.saveCompanionConfig();
        } catch (e) {
          log.warn('[Pebbo] Save size error:', e);
        }
      });
      observer.observe(root.current);
    }
    return () => {
      stop.then((u) => u(), () => {});
      observer?.disconnect();
    };
  }, []);

  // Idle cycling: one pending switch at a time, planned again whenever what is shown, the list
  // or the base changes.
  useEffect(() => {
    const next = nextSwitch(current, assets, base, random);
    if (!next) return;
    const timer = setTimeout(() => setCurrent(next.to), next.afterMs);
    return () => clearTimeout(timer);
  }, [current, assets, base]);

  const drag = async (e: MouseEvent) => {
    if (e.button !== 0) return;
    e.preventDefault();
    try {
      await win.startDragging();
      const [p, s] = await Promise.all([win.outerPosition(), win.scaleFactor()]);
      const k = s > 0 ? s : 1;
      a.setCompanionPosition({ x: p.x / k, y: p.y / k });
      await a.saveCompanionConfig();
    } catch (e) {
      log.warn('[Pebbo] Drag save error:', e);
    }
  };

  const mirror = flipped ? { transform: 'scaleX(-1)' } : undefined;
  // The element follows the media that is ready, not the one asked for: while the next video is
  // fetched the picture before it stays, as a picture (a <video> cannot show it).
  const showing = status === 'ready' && current && media && isImage(media.path) ? media.path : null;
  // Each picture shown since its character was chosen keeps an element of its own, hidden while
  // another shows, and its source never changes: every load of a picture into an element, a new
  // one or the same, kept its decoded frames in the web process (about 4 MiB for a small animated
  // GIF) for as long as the companion ran, while one element left showing its picture stays flat.
  pictures.current = pictures.current.filter((p) => assets.includes(p));
  if (showing && !pictures.current.includes(showing)) pictures.current = [...pictures.current, showing];
  let content = null;
  if (status === 'error') {
    content = (
      <div class="companion-debug">
        <span>🐱</span>
        <span>error</span>
      </div>
    );
  } else if (status === 'ready' && current && media && !showing) {
    // Keyed by the file, so a switch starts the new animation from its beginning.
    content = (
      <Clip
        key={media.path}
        src={media.address}
        again={media.path === base}
        style={mirror}
        onEnded={() => {
          if (base && base !== currentRef.current) setCurrent(base);
        }}
      />
    );
  }

  return (
    <div ref={root} class={`companion-container ${theme}`} onMouseDown={(e) => void drag(e)}>
      {status === 'ready' &&
        pictures.current.map((p) => <Picture key={p} src={fileAddress(p)} style={p === showing ? mirror : HIDDEN} />)}
      {content}
      <div class="companion-drag" />
    </div>
  );
}

const HIDDEN = { display: 'none' };

// The character as a picture (GIF, PNG).
function Picture({ src, style }: { src: string; style?: { transform?: string; display?: string } }) {
  return <img class="companion-media" src={src} alt="Pebbo" draggable={false} style={style} />;
}

interface ClipProps {
  src: string;
  // Plays again from its start each time it ends (the base animation); otherwise `onEnded`.
  again: boolean;
  style?: { transform: string };
  onEnded: () => void;
}

// One video of the companion, started by the clip itself. It asks to play once it is on the page:
// WebKitGTK 2.50 starts an `autoplay` video only once the whole clip counts as buffered, which a
// clip that does not loop never did here (it stayed on its first frame). It loops by starting again
// at its end rather than by the element's own loop, which that engine does with a seek that does
// not flush the pipeline, taken on the web process's main thread: when the next frame is still
// waiting for that thread, the seek waits for the frame for good, and the companion froze within
// minutes on a busy machine. A seek from the end, where nothing waits, flushes. The clip ends its
// player as it leaves the page, whatever takes its place (the next clip, a picture, nothing) or
// when the view goes.
function Clip({ src, again, style, onEnded }: ClipProps) {
  const ref = useRef<HTMLVideoElement>(null);
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    play(el);
    return () => releasePlayer(el);
  }, []);
  const ended = (e: Event) => {
    const el = e.currentTarget as HTMLVideoElement;
    if (!again) return onEnded();
    el.currentTime = 0;
    play(el);
  };
  return <video ref={ref} class="companion-media" src={src} autoplay muted playsInline style={style} onEnded={ended} />;
}

// Refused only for an element on its way out, which plays no more anyway.
const play = (el: HTMLMediaElement) => void el.play().catch(() => {});
