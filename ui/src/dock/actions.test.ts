import { describe, expect, it } from 'vitest';
import { testApp } from '../shared/testing/testApp';
import { buttonKind, chordNumber, executeAction, inputFor, levelIcon } from './actions';

describe('the action executor', () => {
  it.each([
    ['key:b', 'keyboard', 'do_simulate_key', { key: 'b' }],
    ['key:Enter', 'keyboard', 'do_simulate_key', { key: 'Enter' }],
    ['mix:ctrl + shift + z', 'keyboard', 'do_simulate_keys', { keys: ['ctrl', 'shift', 'z'] }],
    // No spaces: one key named "ctrl+z", which the back end refuses; the dock does not care.
    ['mix:ctrl+z', 'keyboard', 'do_simulate_keys', { keys: ['ctrl+z'] }],
    ['mix:ctrl +  + a', 'keyboard', 'do_simulate_keys', { keys: ['ctrl', '', 'a'] }],
    ['mix:a + ', 'keyboard', 'do_simulate_keys', { keys: ['a', ''] }],
    ['stop', 'media', 'do_simulate_media', { action: 'stop' }],
    ['play', 'media', 'do_simulate_media', { action: 'play' }],
    ['leftClick', 'mouse', 'do_simulate_mouse', { action: 'leftClick' }],
  ])('%s (%s) sends %s %o', (action, type, cmd, args) => {
    expect(inputFor(action, type)).toEqual({ cmd, args });
  });

  it.each([
    ['b', 'keyboard'],
    ['notepad', 'system'],
    ['key:b', 'extras'],
    ['key:b', 'system'],
  ])('%s (%s) sends nothing', (action, type) => {
    expect(inputFor(action, type)).toBeNull();
  });

  it('waits for the answer, ignores what it says and logs a rejected call', async () => {
    const app = testApp();
    app.fake.reply('do_simulate_key', 'unsupported key: ArrowUp');
    await executeAction(app.client.commands, app.log, 'key:ArrowUp', 'keyboard');
    expect(app.fake.callsOf('do_simulate_key')).toEqual([{ key: 'ArrowUp' }]);
    expect(app.log.lines).toEqual([]);

    app.fake.fail('do_simulate_keys', 'bridge gone');
    await expect(executeAction(app.client.commands, app.log, 'mix:a + b', 'keyboard')).resolves.toBeUndefined();
    expect(app.log.lines).toEqual([{ level: 'error', text: 'Error in do_simulate_keys:', error: 'bridge gone' }]);
  });
});

describe('button kinds', () => {
  const b = (type: string, action: string, flags: { isSlider?: boolean; isPlayer?: boolean } = {}) => ({ type, action, ...flags });
  it.each([
    [b('media', 'play', { isSlider: true, isPlayer: true }), 'slider'],
    [b('media', 'player', { isPlayer: true }), 'player'],
    [b('system', 'clock'), 'clock'],
    [b('system', 'clock:12'), 'clock'],
    [b('system', 'clockdate'), 'clock'],
    [b('system', 'clockwork'), 'plain'],
    [b('system', 'timer:'), 'timer'],
    [b('system', 'alarm:7:05:mute'), 'alarm'],
    [b('system', 'shortcut:12'), 'shortcut'],
    [b('keyboard', 'timer:30'), 'plain'],
    [b('system', 'notepad'), 'plain'],
  ])('%o is a %s', (rec, kind) => {
    expect(buttonKind(rec)).toBe(kind);
  });

  it.each([
    [{ innerText: '4', label: 'Mix 9' }, '4'],
    [{ innerText: '', label: 'Mix 7' }, '7'],
    [{ innerText: '', label: 'My Mix 12 chord' }, '12'],
    [{ innerText: '', label: 'Chord' }, ''],
  ])('chord number of %o is %j', (rec, n) => {
    expect(chordNumber(rec)).toBe(n);
  });

  it('shows the level icon for 0, 32, 33, 65 and 66', () => {
    expect([0, 32, 33, 65, 66].map(levelIcon)).toEqual(['🔇', '🔈', '🔉', '🔉', '🔊']);
  });
});
