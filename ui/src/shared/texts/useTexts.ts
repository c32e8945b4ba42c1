// Texts for views: `t(key)` in the store's current language. The view redraws when the
// language changes. A missing text shows as its key (lookup.ts).
import { useCallback } from 'preact/hooks';
import { useStoreValue } from '../store/useStore';
import { textFor, type TextKey } from './lookup';

export function useTexts(): { t: (key: TextKey) => string; language: string } {
  const language = useStoreValue((s) => s.language);
  const t = useCallback((key: TextKey) => textFor(language, key), [language]);
  return { t, language };
}
