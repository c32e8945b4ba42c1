import { describe, expect, it } from 'vitest';
import type { ButtonConfig } from '../client/records';
import type { PendingButton } from '../store/state';
import { appendedButton } from './buttons';

const media = (action: string): PendingButton => ({ type: 'media', action, label: action, emoji: '🎵' });
const button = (id: number, over: Partial<ButtonConfig> = {}): ButtonConfig => ({
  id, type: 'keyboard', action: 'key:a', label: 'A', emoji: '⌨️', offset: { x: 55 * (id - 1), y: 0 }, ...over,
});

describe('the button list', () => {
  it('new buttons get the next id and the next offset', () => {
    expect(appendedButton([button(3), button(7, { offset: { x: 110, y: 0 } })], media('play'))).toMatchObject({ id: 8, offset: { x: 165, y: 0 } });
    expect(appendedButton([], media('play'))).toMatchObject({ id: 1, offset: { x: 55, y: 0 } });
    expect(appendedButton([button(2, { offset: undefined })], media('play'))).toMatchObject({ id: 3, offset: { x: 55, y: 0 } });
  });
});
