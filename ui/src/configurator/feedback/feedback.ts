// The feedback form's rules: when an address counts as valid, the record sent, and which text
// a refusal of the service shows. Pure.
import type { FeedbackPayload } from '../../shared/client/records';
import { APP_VERSION } from '../../shared/store/state';
import type { TextKey } from '../../shared/texts/lookup';

export const FIELD_LIMITS = { name: 80, lastname: 80, email: 120, message: 2000 } as const;

// One "@" with something before it and, after it, a "." with something on each side; no blank
// anywhere.
export function isValidEmail(text: string): boolean {
  const t = text.trim();
  if (t === '' || /\s/.test(t)) return false;
  const parts = t.split('@');
  if (parts.length !== 2 || parts[0] === '') return false;
  const domain = parts[1];
  for (let i = domain.indexOf('.'); i >= 0; i = domain.indexOf('.', i + 1)) {
    if (i > 0 && i < domain.length - 1) return true;
  }
  return false;
}

export interface FeedbackForm {
  name: string;
  lastname: string;
  email: string;
  message: string;
}

export const canSend = (f: FeedbackForm) => f.name.trim() !== '' && isValidEmail(f.email);

export function feedbackPayload(f: FeedbackForm, language: string): FeedbackPayload {
  return {
    name: f.name.trim(),
    lastname: f.lastname.trim(),
    email: f.email.trim().toLowerCase(),
    message: f.message.trim(),
    appVersion: APP_VERSION,
    language,
  };
}

export type FeedbackError = 'rate' | 'fields' | 'network' | 'server';

export const ERROR_TEXT_KEYS: Record<FeedbackError, TextKey> = {
  fields: 'feedback.errFields',
  rate: 'feedback.errRate',
  network: 'feedback.errNetwork',
  server: 'feedback.errServer',
};

// The service's refusal as one of the four codes, "rate" first.
export function feedbackError(rejection: unknown): FeedbackError {
  const text = rejection === undefined || rejection === null ? '' : String(rejection);
  if (text.includes('rate')) return 'rate';
  if (text.includes('fields')) return 'fields';
  if (text.includes('network')) return 'network';
  return 'server';
}
