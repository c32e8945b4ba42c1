// The Support tab: the teaser of the coming shutdown button, the funding goal with its donors
// from the support document (all shown as text), the donation card, the maker's contact address
// with a copy button, and the drawing application's purchase link.
import { useEffect, useRef, useState } from 'preact/hooks';
import type { SupportState } from '../../shared/client/records';
import { CONTACT_EMAIL } from '../../shared/buildSettings';
import { useApp } from '../../shared/store/useStore';
import { configuratorActions } from '../configuratorActions';
import { useTexts } from '../../shared/texts/useTexts';
import { goalFigures, goalFillStyle, goalNumbers, textsFor, type SupportCache } from './support';

export const PING_MS = 1600;
export const COPIED_MS = 1600;

export function SupportView({ support }: { support: SupportCache }) {
  const { client, store } = useApp(configuratorActions);
  const { t, language } = useTexts();
  const a = store.actions;
  const [state, setState] = useState<SupportState | null>(null);
  const [offline, setOffline] = useState(false);
  const [ping, setPing] = useState(false);
  const [copied, setCopied] = useState(false);
  const copiedTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  useEffect(() => {
    let shown = true;
    let pingTimer: ReturnType<typeof setTimeout> | undefined;
    void support().then((s) => {
      if (!shown) return;
      setState(s);
      setOffline(s === null);
    });
    const stop = client.events.listen('configurator-goto', (p) => {
      if (p?.cat !== 'apoyar') return;
      setPing(true);
      clearTimeout(pingTimer);
      pingTimer = setTimeout(() => setPing(false), PING_MS);
    });
    return () => {
      shown = false;
      clearTimeout(pingTimer);
      clearTimeout(copiedTimer.current);
      stop.then((u) => u(), () => {});
    };
  }, []);

  const f = goalFigures(state);
  const texts = textsFor(state, language);
  const link = (run: () => unknown) => (e: Event) => {
    e.preventDefault();
    void run();
  };
  const copy = async () => {
    if (!(await a.copyContactAddress())) return;
    setCopied(true);
    clearTimeout(copiedTimer.current);
    copiedTimer.current = setTimeout(() => setCopied(false), COPIED_MS);
  };

  return (
    <div class="apoyar-view">
      <h3 class="apoyar-title">{t('apoyar.title')}</h3>
      <p class="apoyar-pitch">{t('apoyar.pitch')}</p>

      <div class={`teaser-card${ping ? ' ping' : ''}`}>
        <div class="teaser-head">
          <span class="teaser-emoji">⏻</span>
          <span class="teaser-title">{t('apoyar.teaserTitle')}</span>
          <span class="soon-badge">{t('sistema.soonBadge')}</span>
        </div>
        <div class="teaser-body">{t('apoyar.teaserBody')}</div>
        <a href="#" class="donate-btn teaser-btn" onClick={link(a.openDonation)}>
          <span class="teaser-zap">⚡</span> {t('apoyar.teaserBtn')}
        </a>
      </div>

      <div class={`goal-card${f.reached ? ' reached' : ''}`}>
        <div class="goal-head">
          <span>{texts?.title || t('apoyar.goalTitle')}</span>
          {state && <span class="goal-nums">{goalNumbers(f)}</span>}
        </div>
        <div class="goal-track">
          <div class={`goal-fill${state && f.percent === 0 ? ' pulse' : ''}`} style={goalFillStyle(state, f)} />
        </div>
        {texts?.note && <div class="goal-note">{texts.note}</div>}
        {offline && <div class="goal-offline">{t('apoyar.offline')}</div>}
        {f.reached && <div class="goal-reached-msg">{t('apoyar.postGoalMsg')}</div>}
        {state && state.donors.length > 0 && (
          <div class="donors">
            <div class="donors-title">{t('apoyar.donorsTitle')}</div>
            <div class="donors-chips">
              {state.donors.map((name, i) => (
                <span key={i} class="donor-chip">
                  {name}
                </span>
              ))}
            </div>
          </div>
        )}
        {state && state.updatedAt !== '' && <div class="goal-updated">{'↻ ' + state.updatedAt}</div>}
      </div>

      <div class="donate-card">
        <div class="donate-icon">{f.reached ? '🍕' : '☕'}</div>
        <div class="donate-title">{t('extras.donateQuestion')}</div>
        <div class="donate-message">{t('extras.donateMessage')}</div>
        <a href="#" class="donate-btn" onClick={link(a.openDonation)}>
          {t(f.reached ? 'apoyar.postGoalBtn' : 'extras.donateBtn')}
        </a>
        <div class="donate-footer">{t('extras.donateFooter')}</div>
      </div>

      <div class="mailto-row">
        <span class="no-paypal-label">{'✉️ ' + t('apoyar.noPaypal')}</span>
        <button class={`copy-mail-btn${copied ? ' copied' : ''}`} title={CONTACT_EMAIL} onClick={() => void copy()}>
          {copied ? '✓ ' + t('apoyar.copied') : '📋 ' + CONTACT_EMAIL}
        </button>
      </div>

      <div class="affiliate-label">{'🎨 ' + t('apoyar.affiliateTitle')}</div>
      <div class="affiliate-card">
        <a href="#" class="affiliate-btn" onClick={link(a.openAffiliatePage)}>
          {t('apoyar.affiliateBtn')}
        </a>
        <div class="affiliate-message">{t('apoyar.affiliateMessage')}</div>
      </div>
    </div>
  );
}
