// What the notes and palette hosts post after "config-updated": the settings' theme when it is a
// non-empty text, and the language when it is one of the three; and what they send on every
// "mirvane-ready": the settings' theme and language as they are then. (The drawer host has its
// own rule.)

import type { PageLanguage } from './address';
import type { ContentToPage, MessageOf, ThemeNameToPage } from './messages';
import { LANG, THEME } from './messages';

export type LookMessage = MessageOf<ThemeNameToPage & Pick<ContentToPage, 'mirvane-lang'>>;

export function themeAndLanguage(settings: { theme?: unknown; language?: unknown } | null | undefined): LookMessage[] {
  const out: LookMessage[] = [];
  if (typeof settings?.theme === 'string' && settings.theme !== '') out.push({ type: THEME, theme: settings.theme });
  const lang = settings?.language;
  if (lang === 'es' || lang === 'en' || lang === 'ja') out.push({ type: LANG, lang });
  return out;
}

export interface PageLook {
  theme: string;
  language: PageLanguage;
}

// The look a host keeps for its page's next ready, after reading `settings` (null: unreadable):
// what the settings say where they say it as `themeAndLanguage` passes it on, else `last`.
export function currentLook(settings: { theme?: unknown; language?: unknown } | null | undefined, last: PageLook): PageLook {
  const look = { ...last };
  for (const m of themeAndLanguage(settings)) {
    if (m.type === THEME) look.theme = m.theme;
    else look.language = m.lang;
  }
  return look;
}

// After "config-updated": reads the settings and posts their theme and language to the page;
// answers what was read (null after a failed read, which is logged under the host's tag and
// posts nothing).
export async function syncThemeAndLanguage(
  loadConfig: () => Promise<{ theme?: unknown; language?: unknown } | null>,
  post: (m: LookMessage) => void,
  warn: (text: string, e: unknown) => void,
  tag: string,
): Promise<{ theme?: unknown; language?: unknown } | null> {
  try {
    const settings = await loadConfig();
    for (const m of themeAndLanguage(settings)) post(m);
    return settings;
  } catch (e) {
    warn(`${tag} theme sync error:`, e);
    return null;
  }
}
