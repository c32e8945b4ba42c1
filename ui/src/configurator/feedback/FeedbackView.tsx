// The Feedback tab: a short message with name and address, sent through the back end, answered
// by a thank-you panel (with the funding goal when the support document is at hand). The form
// lives only while the tab is shown.
import { useEffect, useState } from 'preact/hooks';
import type { SupportState } from '../../shared/client/records';
import { useApp } from '../../shared/store/useStore';
import { configuratorActions } from '../configuratorActions';
import { useTexts } from '../../shared/texts/useTexts';
import { goalFigures, goalFillStyle, goalNumbers, type SupportCache } from '../support/support';
import {
  ERROR_TEXT_KEYS,
  FIELD_LIMITS,
  canSend,
  feedbackError,
  feedbackPayload,
  type FeedbackError,
  type FeedbackForm,
} from './feedback';

type Status = 'idle' | 'sending' | 'ok' | 'error';

const EMPTY: FeedbackForm = { name: '', lastname: '', email: '', message: '' };

export function FeedbackView({ support }: { support: SupportCache }) {
  const { client, store } = useApp(configuratorActions);
  const { t, language } = useTexts();
  const [form, setForm] = useState<FeedbackForm>(EMPTY);
  const [status, setStatus] = useState<Status>('idle');
  const [error, setError] = useState<FeedbackError>('server');
  const [state, setState] = useState<SupportState | null>(null);

  useEffect(() => {
    let shown = true;
    void support().then((s) => shown && setState(s));
    return () => {
      shown = false;
    };
  }, []);

  const sendable = canSend(form) && status !== 'sending';
  const send = async () => {
    if (!sendable) return;
    setStatus('sending');
    try {
      await client.commands.submit_feedback({ payload: feedbackPayload(form, language) });
      setStatus('ok');
    } catch (e) {
      setError(feedbackError(e));
      setStatus('error');
    }
  };
  const field = (key: keyof FeedbackForm) => ({
    value: form[key],
    maxLength: FIELD_LIMITS[key],
    onInput: (e: Event) => {
      const value = (e.currentTarget as HTMLInputElement | HTMLTextAreaElement).value;
      setForm((f) => ({ ...f, [key]: value }));
    },
  });
  const link = (run: () => unknown) => (e: Event) => {
    e.preventDefault();
    void run();
  };

  if (status === 'ok') {
    const f = goalFigures(state);
    return (
      <div class="fb-view">
        <div class="fb-success">
          <div class="fb-success-emoji">🎉</div>
          <h3 class="fb-title">{t('feedback.successTitle')}</h3>
          <p class="fb-subtitle">{t('feedback.successBody')}</p>
          <button
            class="fb-again"
            onClick={() => {
              setForm(EMPTY);
              setStatus('idle');
            }}
          >
            {t('feedback.sendAnother')}
          </button>
          {state && (
            <div class={`fb-goal${f.reached ? ' reached' : ''}`}>
              <div class="goal-track">
                <div class="goal-fill" style={{ width: `${f.percent}%`, background: goalFillStyle(state, f).background }} />
              </div>
              <div class="goal-nums">{`${t('apoyar.goalTitle')} · ${goalNumbers(f)}`}</div>
            </div>
          )}
          <a href="#" class="donate-btn fb-coffee-btn" onClick={link(store.actions.openDonation)}>
            {t(f.reached ? 'apoyar.postGoalBtn' : 'extras.donateBtn')}
          </a>
        </div>
      </div>
    );
  }

  return (
    <div class="fb-view">
      <h3 class="fb-title">{t('feedback.title')}</h3>
      <p class="fb-subtitle">{t('feedback.subtitle')}</p>
      <form
        class="fb-form"
        onSubmit={(e) => {
          e.preventDefault();
          void send();
        }}
      >
        <div class="fb-row">
          <div class="fb-field">
            <label for="fb-name">{t('feedback.nameLabel')}</label>
            <input id="fb-name" type="text" placeholder={t('feedback.namePh')} {...field('name')} />
          </div>
          <div class="fb-field">
            <label for="fb-lastname">{t('feedback.lastnameLabel')}</label>
            <input id="fb-lastname" type="text" placeholder={t('feedback.lastnamePh')} {...field('lastname')} />
          </div>
        </div>
        <div class="fb-field">
          <label for="fb-email">{t('feedback.emailLabel')}</label>
          <input id="fb-email" type="email" placeholder={t('feedback.emailPh')} {...field('email')} />
          <span class="fb-hint">{t('feedback.emailWhy')}</span>
        </div>
        <div class="fb-field">
          <label for="fb-message">{t('feedback.messageLabel')}</label>
          <textarea id="fb-message" rows={5} placeholder={t('feedback.messagePh')} {...field('message')} />
        </div>
        {status === 'error' && <div class="fb-error">{t(ERROR_TEXT_KEYS[error])}</div>}
        <button type="submit" class="fb-send" disabled={!sendable}>
          {t(status === 'sending' ? 'feedback.sending' : 'feedback.submit')}
        </button>
        <p class="fb-privacy">{t('feedback.privacy')}</p>
        <button type="button" class="fb-policy-link" onClick={() => void store.actions.openPrivacyPage()}>
          {'📄 ' + t('feedback.privacyLink')}
        </button>
      </form>
    </div>
  );
}
