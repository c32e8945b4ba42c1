import { describe, expect, it } from 'vitest';
import { causeText } from './causes';

describe('causeText', () => {
  it.each([
    ['es', 'Read-only file system (os error 30)', 'el sistema de archivos es de solo lectura (error 30)'],
    ['en', 'No space left on device (os error 28)', 'there is no space left on the disk (error 28)'],
    ['ja', 'Disk quota exceeded (os error 122)', 'ディスクの空き容量がありません（エラー 122）'],
    ['es', 'Permission denied (os error 13)', 'no tienes permiso para escribir ahí (error 13)'],
    ['ja', 'Operation not permitted (os error 1)', 'そこに書き込む権限がありません（エラー 1）'],
    ['en', 'No such file or directory (os error 2)', 'the file or its folder cannot be found (error 2)'],
    ['en', 'Is a directory (os error 21)', 'there is a folder in the file\'s place (error 21)'],
    // Any other reason, or one not from the system, stays as it came.
    ['es', 'Too many open files (os error 24)', 'Too many open files (os error 24)'],
    ['ja', 'config.json changed since it was read', 'config.json changed since it was read'],
    ['es', 'Read-only file system (os error 30) and more', 'Read-only file system (os error 30) and more'],
  ])('in %s: %s', (language, cause, said) => {
    expect(causeText(language, cause)).toBe(said);
  });

  it.each([
    ['es', 'Permission denied (os error 13)', 'no tienes permiso para leerlo (error 13)'],
    ['ja', 'Operation not permitted (os error 1)', '読み取る権限がありません（エラー 1）'],
    ['en', 'Is a directory (os error 21)', 'there is a folder in the file\'s place (error 21)'],
  ])('for a read, in %s: %s', (language, cause, said) => {
    expect(causeText(language, cause, 'read')).toBe(said);
  });
});
