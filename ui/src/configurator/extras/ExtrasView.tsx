// The Extras tab: export and import of a settings file, the interface language, the update
// panel and start with login.
import { settingsActions } from '../../shared/actions/settings';
import { useApp, useStoreValue } from '../../shared/store/useStore';
import { configuratorActions } from '../configuratorActions';
import { useTexts } from '../../shared/texts/useTexts';
import { UpdateView } from './UpdateView';

// In this order; each named in its own language whatever the interface's.
const LANGUAGE_OPTIONS = [
  { code: 'en', textKey: 'extras.languageEn' },
  { code: 'es', textKey: 'extras.languageEs' },
  { code: 'ja', textKey: 'extras.languageJa' },
] as const;

export function ExtrasView() {
  const { store } = useApp(settingsActions, configuratorActions);
  const { t, language } = useTexts();
  const a = store.actions;
  const autoStart = useStoreValue((s) => s.autoStart);

  return (
    <div class="extras-view">
      <h3 class="section-title">{t('extras.migrationTitle')}</h3>
      <div class="migration-section">
        <div class="migration-title">{t('extras.migrationSubtitle')}</div>
        <div class="migration-hint">{t('extras.migrationHint')}</div>
        <div class="migration-buttons">
          <button class="migration-btn export" onClick={() => void a.exportSettings()}>
            {t('extras.exportBtn')}
          </button>
          <button class="migration-btn import" onClick={() => void a.importSettings()}>
            {t('extras.importBtn')}
          </button>
        </div>
      </div>

      <h3 class="section-title">{t('extras.languageTitle')}</h3>
      <div class="language-section">
        <div class="language-options">
          <select
            class="language-select"
            value={language}
            onChange={(e) => void a.setLanguage((e.currentTarget as HTMLSelectElement).value)}
          >
            {LANGUAGE_OPTIONS.map((o) => (
              <option key={o.code} value={o.code}>
                {t(o.textKey)}
              </option>
            ))}
          </select>
        </div>
      </div>

      <UpdateView />

      <h3 class="section-title">{t('extras.systemTitle')}</h3>
      <div class="system-section">
        <label class="system-checkbox-label">
          <input
            type="checkbox"
            checked={autoStart}
            onChange={(e) => void a.setAutoStart((e.currentTarget as HTMLInputElement).checked)}
          />
          {t('extras.autoStart')}
        </label>
      </div>
    </div>
  );
}
