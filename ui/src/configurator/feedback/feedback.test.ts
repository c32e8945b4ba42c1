import { describe, expect, it } from 'vitest';
import { canSend, feedbackError, feedbackPayload, isValidEmail } from './feedback';

describe('the feedback form', () => {
  it.each([
    ['ana@example.com', true],
    ['  ana@example.com  ', true],
    ['a@b.c', true],
    ['ana@example', false], // no dot after the "@"
    ['ana@.com', false], // nothing before the dot
    ['ana@example.', false], // nothing after it
    ['ana@ex.ample.', true], // the first dot has both sides
    ['an a@example.com', false],
    ['ana@@example.com', false],
    ['ana@ex@ample.com', false],
    ['@example.com', false],
    ['', false],
    ['ana.b@example', false], // the dot before the "@" does not count
  ])('%j is valid: %s', (email, valid) => expect(isValidEmail(email)).toBe(valid));

  it('needs a visible name and a valid address; last name and message are optional', () => {
    const form = { name: 'x', lastname: '', email: 'x@y.z', message: '' };
    expect(canSend(form)).toBe(true);
    expect(canSend({ ...form, name: '   ' })).toBe(false);
    expect(canSend({ ...form, email: 'x@y' })).toBe(false);
  });

  it('sends the texts trimmed, the address in lower case', () => {
    expect(feedbackPayload({ name: ' Ana ', lastname: '  ', email: ' Ana@Example.COM ', message: ' hi \n' }, 'ja')).toEqual({
      name: 'Ana', lastname: '', email: 'ana@example.com', message: 'hi', appVersion: '1.3.0', language: 'ja',
    });
  });

  it.each([
    ['rate', 'rate'],
    ['fields', 'fields'],
    ['fields rate', 'rate'],
    ['network', 'network'],
    ['server', 'server'],
    ['Command submit_feedback not found', 'server'],
    [undefined, 'server'],
    [null, 'server'],
  ])('the refusal %j shows the %s text', (rejection, code) => expect(feedbackError(rejection)).toBe(code));
});
