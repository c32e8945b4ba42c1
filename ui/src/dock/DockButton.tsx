// One dock button: picks the record's kind (volume slider, media card, clock, timer, alarm,
// shortcut or plain) and draws it inside the frame every kind shares (the scale wrapper that
// carries --btn-scale, the name under the button, the right click that opens the menu).
//
// Clicks never wait for their command: keys, chords, media keys and mouse actions go through
// `executeAction`; the system buttons run their store actions.
import type { JSX } from 'preact';
import { useRef } from 'preact/hooks';
import { sideWindowActions } from '../shared/actions/sideWindows';
import type { ButtonConfig } from '../shared/client/records';
import { shortcutIdOf } from '../shared/buttonActions';
import { shortcutKindEmoji } from '../shared/shortcuts';
import { useApp, useStoreValue } from '../shared/store/useStore';
import { buttonKind, chordNumber, echoesOnButton, executeAction } from './actions';
import { ButtonFrame } from './ButtonFrame';
import { useDockLog, useOpenMenu } from './dockHooks';
import { MediaCard } from './MediaCard';
import { AlarmButton, ClockButton, TimerButton } from './TimeButtons';
import { VolumeSlider } from './VolumeSlider';

// A left click happens where the pointer is, on this very button: its own synthetic click must
// not run the action again, or the button would click itself for ever. Other mouse actions
// cannot echo, and each of their clicks is sent at once.
export const MOUSE_ECHO_MS = 400;

function PlainButton({ b }: { b: ButtonConfig }) {
  const { client, store } = useApp(sideWindowActions);
  const log = useDockLog();
  const openMenu = useOpenMenu();
  const mouseBusyUntil = useRef(0);
  const isMix = b.type === 'keyboard' && b.action.startsWith('mix:');
  const isKey = b.type === 'keyboard' && b.action.startsWith('key:');
  const classes = ['dock-btn', b.type];
  if (b.action.startsWith('mix:')) classes.push('mix-btn');
  if (b.type === 'keyboard' && !isKey && !isMix) classes.push('keyboard-base');

  const onClick = (e: MouseEvent) => {
    e.stopPropagation();
    const a = store.actions;
    if (b.type === 'system') {
      switch (b.action) {
        case 'notepad':
          return void a.toggleNotepad();
        case 'palette':
          return void a.togglePalette();
        case 'cajon':
          return void a.toggleCajon();
        case 'shutdown':
          void a.openConfigurator('apoyar');
          void a.showCajonPreview();
          return;
      }
    }
    if (b.type === 'mouse' && echoesOnButton(b.action)) {
      if (Date.now() < mouseBusyUntil.current) return;
      mouseBusyUntil.current = Number.POSITIVE_INFINITY;
      void executeAction(client.commands, log, b.action, b.type).then(() => {
        mouseBusyUntil.current = Date.now() + MOUSE_ECHO_MS;
      });
      return;
    }
    void executeAction(client.commands, log, b.action, b.type);
  };

  let content: JSX.Element;
  if (isMix) {
    const n = chordNumber(b);
    content = (
      <>
        <span class="emoji">⌨️</span>
        {n && <span class="btn-text mix-number">{n}</span>}
      </>
    );
  } else if (isKey) {
    content = (
      <>
        <span class="emoji">⌨️</span>
        {b.innerText && <span class="btn-text key-label">{b.innerText}</span>}
      </>
    );
  } else {
    content = (
      <>
        <span class={b.action === 'shutdown' ? 'emoji emoji-power' : 'emoji'}>{b.emoji}</span>
        {b.innerText && <span class="btn-text">{b.innerText}</span>}
      </>
    );
  }
  return (
    <ButtonFrame name={b.label}>
      <button
        class={classes.join(' ')}
        title={isMix ? b.action.slice(4) : b.label}
        style={b.color ? { borderColor: b.color } : undefined}
        onClick={onClick}
        onContextMenu={(e) => openMenu(e, b.id)}
      >
        <div class="btn-content">{content}</div>
      </button>
    </ButtonFrame>
  );
}

function ShortcutButton({ b }: { b: ButtonConfig }) {
  const { client } = useApp();
  const log = useDockLog();
  const openMenu = useOpenMenu();
  const id = shortcutIdOf(b.action);
  const shortcut = useStoreValue((s) => s.shortcuts.find((sc) => String(sc.id) === id));
  const name = shortcut?.name || b.label;
  const onClick = (e: MouseEvent) => {
    e.stopPropagation();
    const target = shortcut?.targetPath;
    if (!target) return;
    client.commands.open_shortcut({ target }).catch((err) => log.error('Error in open_shortcut:', err));
  };
  return (
    <ButtonFrame name={name}>
      <button class="dock-btn system" title={name} onClick={onClick} onContextMenu={(e) => openMenu(e, b.id)}>
        <div class="btn-content">
          <span class="emoji">{shortcutKindEmoji(shortcut?.kind)}</span>
        </div>
      </button>
    </ButtonFrame>
  );
}

export function DockButton({ b }: { b: ButtonConfig }) {
  switch (buttonKind(b)) {
    case 'slider':
      return <VolumeSlider b={b} />;
    case 'player':
      return <MediaCard b={b} />;
    case 'clock':
      return <ClockButton b={b} />;
    case 'timer':
      return <TimerButton b={b} />;
    case 'alarm':
      return <AlarmButton b={b} />;
    case 'shortcut':
      return <ShortcutButton b={b} />;
    default:
      return <PlainButton b={b} />;
  }
}
