// The dock's right-click menu in window `contextmenu`. It keeps no store: it draws the snapshot
// the main window sends with "open-context-menu", fits its window to the menu (on the monitor,
// off the dock; a menu taller than the room beside the dock scrolls inside), shows itself and
// takes the focus. Each choice goes back as "menu-action"; the
// main window carries it out and hides the menu, which also asks for that itself
// ("close-context-menu") when it loses the focus, on Escape and after the items that end it.
//
// Controls echo their new value into the shown snapshot at once, so the menu never waits for the
// main window. Failures of the fit are logged as "Error clamping context menu:".
import type { JSX } from 'preact';
import { useEffect, useRef, useState } from 'preact/hooks';
import type { MenuSnapshot } from '../shared/events';
import { alarmAction, clockStem, isHHMM, timerAction } from '../shared/buttonActions';
import { nextFrame } from '../shared/nextFrame';
import { useApp } from '../shared/store/useStore';
import { textFor, type TextKey } from '../shared/texts/lookup';
import { AlarmPicker } from '../shared/components/AlarmPicker';
import { formatRemaining } from '../shared/components/timeTexts';
import {
  SIZES,
  TIMER_MAX,
  TIMER_MIN,
  TIMER_PRESETS,
  describeSnapshot,
  fitMenu,
  menuSections,
  sizeIndex,
  withSelectedAction,
} from './menuModel';

const RENAME_MAX = 40;

interface Modes {
  renaming: boolean;
  renameText: string;
  chooser: boolean;
  linkOpen: boolean;
  linkText: string;
}

const NO_MODES: Modes = { renaming: false, renameText: '', chooser: false, linkOpen: false, linkText: '' };

const numberOf = (e: Event) => Number((e.currentTarget as HTMLInputElement).value);
const checkedOf = (e: Event) => (e.currentTarget as HTMLInputElement).checked;
const textOf = (e: Event) => (e.currentTarget as HTMLInputElement | HTMLSelectElement).value;

export function ContextMenuView() {
  const { client } = useApp();
  const log = useApp().log ?? console;
  const [snap, setSnap] = useState<MenuSnapshot | null>(null);
  // Counts the snapshots received: the panel is drawn afresh (and fades in) for each.
  const [opened, setOpened] = useState(0);
  const [modes, setModes] = useState<Modes>(NO_MODES);
  const rootRef = useRef<HTMLDivElement>(null);
  const renameRef = useRef<HTMLInputElement>(null);
  const shown = useRef(false);
  // Set once the menu has asked to be hidden (or sent a choice the main window hides it for):
  // a refit that follows, such as leaving rename mode, must not show it again. A new snapshot
  // clears it.
  const closing = useRef(false);
  // What Enter in the editor being typed in would send, if one is open: the menu losing the focus
  // (a click elsewhere, another window, the desktop) sends it too, and so does every ending of the
  // program that asks the pages (below), so nothing typed is dropped by either. Escape and ✕ still
  // leave everything as it was. Resolves once the dock has been handed what was sent.
  const typed = useRef<(() => Promise<unknown>) | null>(null);
  const sendTyped = () => {
    const sent = closing.current ? undefined : typed.current?.();
    typed.current = null;
    closing.current = true;
    return sent;
  };

  const setRootTheme = (theme: string) => document.documentElement.classList.toggle('light', theme === 'light');

  useEffect(() => {
    // A page that has just loaded holds no menu, so its window stays hidden until a snapshot
    // comes. After the web process of the pages ended, the page loads again into a window that
    // may still be on screen, undrawn, taking every click in its place. Asked before the page
    // listens: no snapshot can come before it.
    void client.shell.windows.hide().catch(() => {});
    const stops = [
      client.events.listen('open-context-menu', (p) => {
        if (!p) return;
        closing.current = false;
        setSnap(p);
        setOpened((n) => n + 1);
        setModes(NO_MODES);
        setRootTheme(p.theme);
      }),
      client.events.listen('window-focus', (p) => {
        if (!p || p.focused !== false || !shown.current) return;
        void sendTyped();
        void client.events.emit('close-context-menu').catch(() => {});
      }),
    ];
    // The program quits (its Exit, a signal, the display's loss, the dock closed by the window
    // manager) and asks this page before the dock's, so a name typed here and not yet confirmed
    // reaches the dock before the dock writes what it holds.
    const stopClosing = client.onClosing(() => sendTyped());
    // Listening now: the main window sends the snapshot it holds.
    void stops[0].then(() => client.events.emit('context-menu-ready')).catch(() => {});
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape') return;
      closing.current = true;
      void client.events.emit('close-context-menu').catch(() => {});
    };
    document.addEventListener('keydown', onKey);
    return () => {
      for (const s of stops) s.then((u) => u(), () => {});
      stopClosing();
      document.removeEventListener('keydown', onKey);
    };
  }, []);

  // Fit and show after every change of what the menu holds.
  useEffect(() => {
    if (!snap) return;
    return nextFrame(() => void fitAndShow());
  }, [snap, opened, modes.renaming, modes.chooser, modes.linkOpen]);

  useEffect(() => {
    if (modes.renaming) {
      renameRef.current?.focus();
      renameRef.current?.select();
    }
  }, [modes.renaming]);

  async function fitAndShow() {
    const el = rootRef.current;
    if (!el) return;
    const w = client.shell.windows;
    try {
      const raw = await w.scaleFactor();
      const k = raw > 0 ? raw : 1;
      const outer = await w.outerPosition();
      const start = { x: outer.x / k, y: outer.y / k };
      const m = await w.currentMonitor();
      if (!m) return;
      const L = m.position.x / k;
      const T = m.position.y / k;
      const edges = { L, T, R: L + m.size.width / k, B: T + m.size.height / k };
      // Layout sizes: the panel's fade-in scales it, and a scaled box would measure small. The
      // panel is measured whole, without the cut an earlier fit gave it.
      el.style.maxHeight = '';
      el.classList.remove('scrolling');
      const size = {
        w: Math.max(el.offsetWidth, el.getBoundingClientRect().width),
        h: Math.max(el.offsetHeight, el.getBoundingClientRect().height),
      };
      let dock;
      try {
        const [dp, ds] = await Promise.all([w.outerPosition('main'), w.outerSize('main')]);
        dock = { L: dp.x / k, T: dp.y / k, R: (dp.x + ds.width) / k, B: (dp.y + ds.height) / k };
      } catch {
        dock = undefined; // placed by the monitor margin alone
      }
      const at = fitMenu(start, size, edges, dock);
      if (at.h < size.h) {
        el.style.maxHeight = `${at.h}px`;
        el.classList.add('scrolling');
      }
      if (at.x !== start.x || at.y !== start.y) await w.setPosition({ x: at.x, y: at.y });
      await w.setSize({ width: Math.ceil(size.w), height: Math.ceil(at.h) });
      if (closing.current) return;
      await w.show();
      await w.focus();
      shown.current = true;
    } catch (e) {
      log.error('Error clamping context menu:', e);
    }
  }

  if (!snap) {
    typed.current = null;
    return null;
  }

  const info = describeSnapshot(snap);
  const sections = menuSections(snap, info);
  const language = snap.language ? snap.language : 'es';
  const tx = (key: TextKey) => textFor(language, key);
  const send = (action: string, value?: unknown) =>
    client.events.emit('menu-action', value === undefined ? { action } : { action, value }).catch(() => {});
  const close = () => {
    closing.current = true;
    void client.events.emit('close-context-menu').catch(() => {});
  };
  // Choices after which the main window hides the menu itself.
  const sendAndHide = (action: string, value?: unknown) => {
    closing.current = true;
    send(action, value);
  };
  const echo = (patch: Partial<MenuSnapshot>) => setSnap({ ...snap, ...patch });
  const echoAction = (action: string) => setSnap(withSelectedAction(snap, action));
  const sel = info.selected;

  const item = (icon: string, key: TextKey, onClick: () => void, extra = '', after = '') => (
    <button class={`menu-item${extra}`} onClick={onClick}>
      {`${icon} ${tx(key)}${after}`}
    </button>
  );
  const row = (label: string, control: JSX.Element) => (
    <div class="menu-item">
      <span>{label}</span>
      {control}
    </div>
  );
  const check = (checked: boolean, onChange: (on: boolean) => void) => (
    <input type="checkbox" checked={checked} onChange={(e) => onChange(checkedOf(e))} />
  );
  const divider = () => <div class="menu-divider" />;

  // An editor row: Enter or ✓ confirms, Escape or ✕ cancels; keys stay in the input.
  const editor = (
    value: string,
    set: (v: string) => void,
    confirm: () => void,
    cancel: () => void,
    extra: { placeholder?: string; maxLength?: number; ref?: typeof renameRef },
  ) => (
    <div class="menu-item rename-editor">
      <input
        ref={extra.ref}
        class="rename-input"
        type="text"
        value={value}
        placeholder={extra.placeholder}
        maxLength={extra.maxLength}
        spellcheck={false}
        onInput={(e) => set(textOf(e))}
        onKeyDown={(e) => {
          e.stopPropagation();
          if (e.key === 'Enter') confirm();
          else if (e.key === 'Escape') cancel();
        }}
      />
      <button class="rename-btn confirm" title={tx('menu.renameConfirm')} onClick={confirm}>
        ✓
      </button>
      <button class="rename-btn cancel" title={tx('menu.renameCancel')} onClick={cancel}>
        ✕
      </button>
    </div>
  );

  const timeSection = () => {
    const icon = info.kind === 'timer' ? '⏱️' : info.kind === 'alarm' ? '⏰' : '🕐';
    const setDuration = (seconds: number) => {
      if (!Number.isFinite(seconds) || seconds < TIMER_MIN || seconds > TIMER_MAX) return;
      const s = Math.round(seconds);
      send('setTimerDuration', s);
      echoAction(timerAction(s, info.muted));
    };
    return (
      <>
        <div class="menu-item clock-timer-header">{`${icon} ${tx('menu.clockTimer')}`}</div>
        {info.kind === 'clock' && (
          <div class="menu-item ct-chips">
            {(['24', '12'] as const).map((v) => (
              <button
                key={v}
                class={`ct-chip${(v === '12') === info.clock12 ? ' active' : ''}`}
                onClick={() => {
                  send('setClockFormat', v);
                  echoAction(`${clockStem(sel!.action)}:${v}`);
                }}
              >
                {`${v} h`}
              </button>
            ))}
          </div>
        )}
        {info.kind === 'timer' && (
          <>
            <div class="menu-item ct-chips">
              {TIMER_PRESETS.map((p) => (
                <button key={p} class={`ct-chip${p === info.timerSeconds ? ' active' : ''}`} onClick={() => setDuration(p)}>
                  {formatRemaining(p)}
                </button>
              ))}
            </div>
            {row(
              tx('menu.timerDuration'),
              <input
                type="range"
                min={TIMER_MIN}
                max={TIMER_MAX}
                step={30}
                value={info.timerSeconds}
                onInput={(e) => setDuration(numberOf(e))}
              />,
            )}
            {row(
              `🔕 ${tx('menu.muteBeep')}`,
              check(info.muted, (on) => {
                send('setTimerMute', on);
                echoAction(timerAction(info.timerSeconds, on));
              }),
            )}
            {item('🔄', 'menu.reset', () => send('resetTimer'))}
          </>
        )}
        {info.kind === 'alarm' && (
          <>
            <div class="ctx-alarm-picker">
              <AlarmPicker
                compact
                hour={info.alarmHour}
                minute={info.alarmMinute}
                labels={{
                  hours: tx('sistema.hours'),
                  minutes: tx('sistema.minutes'),
                  am: tx('sistema.am'),
                  pm: tx('sistema.pm'),
                }}
                onPick={(time) => {
                  if (!isHHMM(time)) return;
                  send('setAlarmTime', time);
                  echoAction(alarmAction(time, info.muted));
                }}
              />
            </div>
            {row(
              `🔕 ${tx('menu.muteBeep')}`,
              check(info.muted, (on) => {
                send('setAlarmMute', on);
                echoAction(alarmAction(info.alarmText, on));
              }),
            )}
          </>
        )}
        {divider()}
      </>
    );
  };

  const shortcutSection = () => {
    const id = info.shortcutId;
    const confirmLink = () => {
      if (sendLink()) close();
    };
    const cancelLink = () => setModes({ ...modes, linkOpen: false, linkText: '' });
    return (
      <>
        <div class="menu-item clock-timer-header">{`📌 ${tx('menu.shortcutSection')}`}</div>
        {item('🎯', 'menu.shortcutTarget', () =>
          setModes({ ...modes, chooser: !modes.chooser, linkOpen: false, linkText: '' }),
        )}
        {modes.chooser && (
          <div class="menu-item ct-chips">
            {(['folder', 'file'] as const).map((mode) => (
              <button
                key={mode}
                class="ct-chip"
                onClick={() => {
                  send('shortcutTarget', { id, mode });
                  close();
                }}
              >
                {`${mode === 'folder' ? '📂' : '📄'} ${tx(mode === 'folder' ? 'menu.shortcutFolder' : 'menu.shortcutFile')}`}
              </button>
            ))}
            <button class="ct-chip" onClick={() => setModes({ ...modes, linkOpen: true })}>
              {`🔗 ${tx('menu.shortcutLink')}`}
            </button>
          </div>
        )}
        {modes.chooser &&
          modes.linkOpen &&
          editor(modes.linkText, (linkText) => setModes({ ...modes, linkText }), confirmLink, cancelLink, {
            placeholder: tx('cajon.linkPlaceholder'),
          })}
        {item('🗂️', 'menu.shortcutReturn', () => {
          send('shortcutReturn', { id });
          close();
        })}
        {divider()}
      </>
    );
  };

  // What the rename and the link editors send of what is typed in them (nothing for blanks);
  // the sending, or none when nothing was sent.
  const sendRename = () => {
    const name = modes.renameText.trim();
    return name === '' ? undefined : send('renameButton', name);
  };
  const sendLink = () => {
    const value = modes.linkText.trim();
    return value === '' ? undefined : send('shortcutTarget', { id: info.shortcutId, mode: 'link', value });
  };
  typed.current = () =>
    Promise.all([
      sections.rename && modes.renaming ? sendRename() : undefined,
      sections.shortcut && modes.chooser && modes.linkOpen ? sendLink() : undefined,
    ]);
  const confirmRename = () => {
    setModes({ ...modes, renaming: false });
    sendRename();
    close();
  };

  return (
    <div key={opened} ref={rootRef} class="ctx-menu-window" role="menu" onClick={(e) => e.stopPropagation()}>
      {sections.time && timeSection()}
      {sections.shortcut && shortcutSection()}
      {row(
        tx('menu.opacity'),
        <input
          type="range"
          min={0.4}
          max={1}
          step={0.1}
          value={snap.opacity}
          onInput={(e) => {
            const v = numberOf(e);
            send('setOpacity', v);
            echo({ opacity: v });
          }}
        />,
      )}
      {row(
        tx('menu.size'),
        <input
          type="range"
          min={0}
          max={2}
          step={1}
          value={sizeIndex(snap.size)}
          onInput={(e) => {
            const v = SIZES[Math.round(numberOf(e))] ?? SIZES[0];
            send('setSize', v);
            echo({ size: v });
          }}
        />,
      )}
      {row(
        tx('menu.theme'),
        check(snap.theme === 'light', (on) => {
          const theme = on ? 'light' : 'dark';
          send('setTheme', theme);
          setRootTheme(theme);
          echo({ theme });
        }),
      )}
      {divider()}
      {item('📍', 'menu.changePosition', () => sendAndHide('setPositioning', true))}
      {sections.order &&
        row(
          `↔ ${tx('menu.changeOrder')}`,
          <select
            value={snap.orderMode}
            onChange={(e) => {
              send('setOrderMode', textOf(e));
              echo({ orderMode: textOf(e) });
            }}
          >
            <option value="drag">{tx('menu.orderDrag')}</option>
            <option value="ctrlDrag">{tx('menu.orderCtrlDrag')}</option>
          </select>,
        )}
      {row(
        `📝 ${tx('menu.showNames')}`,
        check(snap.showNames, (on) => {
          send('setShowNames', on);
          echo({ showNames: on });
        }),
      )}
      {row(
        `🔤 ${tx('menu.textSize')}`,
        <select
          value={snap.textSize}
          onChange={(e) => {
            send('setTextSize', textOf(e));
            echo({ textSize: textOf(e) });
          }}
        >
          <option value="small">{tx('menu.textSizeSmall')}</option>
          <option value="medium">{tx('menu.textSizeMedium')}</option>
          <option value="large">{tx('menu.textSizeLarge')}</option>
        </select>,
      )}
      {sections.rename &&
        (modes.renaming
          ? editor(
              modes.renameText,
              (renameText) => setModes({ ...modes, renameText }),
              confirmRename,
              () => setModes({ ...modes, renaming: false }),
              { maxLength: RENAME_MAX, ref: renameRef },
            )
          : item('✏️', 'menu.rename', () => setModes({ ...modes, renaming: true, renameText: sel?.label ?? '' })))}
      {divider()}
      {item('➖', 'menu.addSeparator', () => sendAndHide('addSeparator'))}
      {item('🗑️', 'menu.delete', () => sendAndHide('delete'), ' danger')}
      {divider()}
      {item('📦', 'menu.add', () => sendAndHide('openConfigurator'), ' gateway', ' →')}
    </div>
  );
}
