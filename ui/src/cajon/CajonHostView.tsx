// The drawer host's view in window `cajon`: the page's frame (or the fallback panel when the
// page is missing), the target chooser, the folder chooser and the drop hint. All the host's work
// is in cajonHost.ts; this draws its state and passes the user's choices back.
import type { ComponentChildren } from 'preact';
import { useEffect, useLayoutEffect, useReducer, useRef, useState } from 'preact/hooks';
import { sideWindowActions } from '../shared/actions/sideWindows';
import { PageFallback, PageFrame, useFrameState, useHostLifecycle } from '../shared/pagehost';
import { useApp } from '../shared/store/useStore';
import { useTexts } from '../shared/texts/useTexts';
import type { Logger } from '../shared/logger';
import { cajonActions } from './cajonActions';
import { CajonHost, type CajonMode, type CajonView, type GroupChoice } from './cajonHost';

const consoleLog: Logger = {
  warn: (...a) => console.warn(...a),
  error: (...a) => console.error(...a),
  debug: (...a) => console.debug(...a),
};

export function cajonModeOf(query: URLSearchParams): CajonMode {
  return query.get('cajonmode') === 'apagado' ? 'apagado' : 'accesos';
}

function useHostView(host: CajonHost): CajonView {
  const [, redraw] = useReducer((n: number) => n + 1, 0);
  useEffect(() => host.subscribe(() => redraw(0)), [host]);
  return host.get();
}

export function CajonHostView({ log = consoleLog }: { log?: Logger }) {
  const app = useApp(cajonActions, sideWindowActions);
  const [host] = useState(() => new CajonHost(app, log, cajonModeOf(app.client.query())));
  const frame = useFrameState(host.frame);
  const view = useHostView(host);

  useHostLifecycle(host);

  // Keys go to the page (its Ctrl+C and Ctrl+V) whenever the window has the focus and no
  // chooser of the host needs it.
  const container = useRef<HTMLDivElement>(null);
  const focusPage = () => {
    if (!host.get().pick && !host.get().group) container.current?.querySelector('iframe')?.focus();
  };
  useEffect(() => {
    globalThis.addEventListener?.('focus', focusPage);
    return () => globalThis.removeEventListener?.('focus', focusPage);
  }, []);
  useEffect(() => {
    if (!view.pick && !view.group) focusPage();
  }, [view.pick, view.group]);

  return (
    <div class="cajon-container" ref={container} onLoadCapture={focusPage}>
      {frame.unavailable ? (
        <PageFallback className="cajon-fallback" symbol="🗂️" text="Cajón no disponible" />
      ) : frame.address ? (
        <PageFrame host={host.page} address={frame.address} className="cajon-frame" title="Cajón de Accesos" />
      ) : null}
      <CajonChoosers host={host} />
    </div>
  );
}

// What the host draws over its page: the target chooser, the folder chooser, the drop hint.
export function CajonChoosers({ host }: { host: CajonHost }) {
  const view = useHostView(host);
  // Escape closes a chooser here; keys typed inside the page's frame never reach this window.
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape' || (!view.pick && !view.group)) return;
      e.preventDefault();
      e.stopPropagation();
      host.cancelChoosers();
    };
    document.addEventListener('keydown', onKey);
    return () => document.removeEventListener('keydown', onKey);
  }, [view.pick, view.group]);
  return (
    <>
      {view.pick && <TargetChooser host={host} view={view} />}
      {view.group && <GroupChooser host={host} group={view.group} />}
      {view.dropHint && <DropHint />}
    </>
  );
}

// The space a chooser's card keeps from the window's edges, above and below.
const CHOOSER_MARGIN = 8;

// The backdrop tells the host how tall its card is after every render, so the window grows for
// it; the card scrolls where the screen leaves no room.
function Backdrop({ host, children }: { host: CajonHost; children: ComponentChildren }) {
  const box = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    const card = box.current?.firstElementChild as HTMLElement | null | undefined;
    if (card) host.chooserSize(card.scrollHeight + 2 * CHOOSER_MARGIN);
  });
  useLayoutEffect(() => () => host.chooserSize(0), [host]);
  return (
    <div
      ref={box}
      class="cajon-pick-backdrop"
      onClick={(e) => {
        if (e.target === e.currentTarget) host.cancelChoosers();
      }}
    >
      {children}
    </div>
  );
}

function TargetChooser({ host, view }: { host: CajonHost; view: CajonView }) {
  const { t } = useTexts();
  const first = useRef<HTMLButtonElement>(null);
  const input = useRef<HTMLInputElement>(null);
  // In the commit that shows the chooser, not after the next paint: the page's frame keeps the
  // keyboard until then, and its Escape would close the drawer under a chooser already shown.
  useLayoutEffect(() => first.current?.focus(), []);
  useEffect(() => {
    if (view.linkShown) input.current?.focus();
  }, [view.linkShown]);
  return (
    <Backdrop host={host}>
      <div class="cajon-pick" role="dialog" aria-label={t('cajon.pickTitle')}>
        <div class="cajon-pick-title">{t('cajon.pickTitle')}</div>
        <button ref={first} class="cajon-pick-btn" onClick={() => void host.chooseFromDisk('folder')}>
          {'📂 ' + t('cajon.pickFolder')}
        </button>
        <button class="cajon-pick-btn" onClick={() => void host.chooseFromDisk('file')}>
          {'📄 ' + t('cajon.pickFile')}
        </button>
        <button class="cajon-pick-btn" onClick={() => host.showLink()}>
          {'🔗 ' + t('cajon.pickLink')}
        </button>
        {view.linkShown && (
          <div class="cajon-pick-link">
            <input
              ref={input}
              class="cajon-pick-input"
              type="text"
              spellcheck={false}
              placeholder={t('cajon.linkPlaceholder')}
              value={view.linkText}
              onInput={(e) => host.setLinkText(e.currentTarget.value)}
              onKeyDown={(e) => {
                // The field's keys stay in the field: Escape here leaves without a cancel notice.
                e.stopPropagation();
                if (e.key === 'Enter') host.submitLink();
                else if (e.key === 'Escape') host.leaveLink();
              }}
            />
            <button class="cajon-pick-ok" aria-label="OK" onClick={() => host.submitLink()}>
              ✓
            </button>
          </div>
        )}
      </div>
    </Backdrop>
  );
}

function GroupChooser({ host, group }: { host: CajonHost; group: GroupChoice }) {
  const { t } = useTexts();
  const first = useRef<HTMLButtonElement>(null);
  useLayoutEffect(() => first.current?.focus(), []);  // as the target chooser's
  const firstOther = group.folders.findIndex((f) => f.id !== group.current);
  return (
    <Backdrop host={host}>
      <div class="cajon-group" role="dialog" aria-label={t('cajon.groupTitle')}>
        <div class="cajon-pick-title">{t('cajon.groupTitle')}</div>
        <div class="cajon-group-list">
          {group.folders.map((f, i) => {
            const here = f.id === group.current;
            return (
              <button
                key={f.id}
                ref={i === firstOther ? first : undefined}
                class={'cajon-group-btn' + (here ? ' current' : '')}
                disabled={here}
                title={here ? t('cajon.groupHere') : f.name}
                onClick={() => host.chooseGroup(f.id)}
              >
                <span class="cajon-group-dot" style={f.color ? { background: f.color } : undefined} />
                <span class="cajon-group-name">{f.name}</span>
                {here && <span class="cajon-group-here">{t('cajon.groupHere')}</span>}
              </button>
            );
          })}
        </div>
      </div>
    </Backdrop>
  );
}

function DropHint() {
  const { t } = useTexts();
  return <div class="cajon-drop-hint">{t('cajon.dropHint')}</div>;
}
