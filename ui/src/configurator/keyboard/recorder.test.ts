import { describe, expect, it } from 'vitest';
import { appendRecordedKey, NOTHING_RECORDED, recordedKeyName, typedIntoField } from './recorder';

describe('the key names the recorder takes', () => {
  it.each([
    ['Control', 'ctrl'], ['Shift', 'shift'], ['Alt', 'alt'], ['Meta', 'win'], [' ', 'space'],
    ['Z', 'z'], ['z', 'z'], ['!', '!'], ['Ñ', 'ñ'], ['@', '@'], ['F5', 'f5'], ['Escape', 'escape'],
    ['PageDown', 'pagedown'], ['ArrowUp', 'up'], ['ArrowLeft', 'left'], ['ContextMenu', 'menu'],
    // AltGr only chooses the character of the next key; a dead key waits for the next key.
    ['AltGraph', ''], ['Dead', ''], ['Process', ''], ['Unidentified', ''],
  ])('%j records %j', (key, name) => expect(recordedKeyName(key)).toBe(name));

  it('leaves typing in text fields alone', () => {
    expect(typedIntoField({ tagName: 'INPUT' } as unknown as EventTarget)).toBe(true);
    expect(typedIntoField({ tagName: 'TEXTAREA' } as unknown as EventTarget)).toBe(true);
    expect(typedIntoField({ tagName: 'DIV', isContentEditable: true } as unknown as EventTarget)).toBe(true);
    expect(typedIntoField({ tagName: 'BUTTON' } as unknown as EventTarget)).toBe(false);
    expect(typedIntoField(null)).toBe(false);
  });
});

describe('the recording', () => {
  it.each([
    [NOTHING_RECORDED, 'ctrl', 'ctrl'],
    ['ctrl', 'shift', 'ctrl + shift'],
    ['ctrl + shift', 'z', 'ctrl + shift + z'],
    ['ctrl + shift + z', 'z', 'ctrl + shift + z'], // auto-repeat adds nothing
    ['ctrl + shift + z', 'shift', 'ctrl + shift + z'],
    ['ctrl', '', 'ctrl'],
    [NOTHING_RECORDED, '', NOTHING_RECORDED],
    ['a', 'a + b', 'a + a + b'], // a name is compared whole, not as a part of another
  ])('%j then %j records %j', (before, name, after) => expect(appendRecordedKey(before, name)).toBe(after));
});
