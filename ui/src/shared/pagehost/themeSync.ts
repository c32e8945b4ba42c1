// What the notes and palette hosts post after "config-updated": the settings' theme when it is a
// non-empty text, and the language when it is one of the three. (The drawer host has its own rule.)

import type { PageMessage } from './messages';
import { LANG, THEME } from './messages';

export function themeAndLanguage(settings: { theme?: unknown; language?: unknown } | null | undefined): PageMessage[] {
  const out: PageMessage[] = [];
  if (typeof settings?.theme === 'string' && settings.theme !== '') out.push({ type: THEME, theme: settings.theme });
  const lang = settings?.language;
  if (lang === 'es' || lang === 'en' || lang === 'ja') out.push({ type: LANG, lang });
  return out;
}

// The theme the notes and palette hosts send on ready: the settings' theme, "dark" when it is
// missing or empty.
export function themeOf(settings: { theme?: unknown } | null | undefined): string {
  return typeof settings?.theme === 'string' && settings.theme !== '' ? settings.theme : 'dark';
}

// After "config-updated": reads the settings and posts their theme and language to the page; a
// failed read is logged under the host's tag and changes nothing.
export async function syncThemeAndLanguage(
  loadConfig: () => Promise<{ theme?: unknown; language?: unknown } | null>,
  post: (m: PageMessage) => void,
  warn: (text: string, e: unknown) => void,
  tag: string,
): Promise<void> {
  try {
    for (const m of themeAndLanguage(await loadConfig())) post(m);
  } catch (e) {
    warn(`${tag} theme sync error:`, e);
  }
}
