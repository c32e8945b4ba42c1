import { describe, expect, it } from 'vitest';
import { recordedKeyName, typedIntoField } from './recorder';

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
