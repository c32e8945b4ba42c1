// The update panel of the Extras tab: the installed version, a newer one when the update
// document announces it (its notes shown as text) with its download, and the automatic check.
// Each time the panel is shown it checks (when the automatic check is on). It says the program is
// up to date only once this panel's check has answered so: while checking, with checking off
// and when the check failed it claims nothing.
import { useEffect, useState } from 'preact/hooks';
import { type UpdateCheck, updateActions } from '../../shared/actions/update';
import { settingsActions } from '../../shared/actions/settings';
import { APP_VERSION } from '../../shared/store/state';
import { useApp, useStoreValue } from '../../shared/store/useStore';
import { configuratorActions } from '../configuratorActions';
import { useTexts } from '../../shared/texts/useTexts';

export function UpdateView() {
  const { store } = useApp(updateActions, settingsActions, configuratorActions);
  const { t } = useTexts();
  const a = store.actions;
  const available = useStoreValue((s) => s.updateAvailable);
  const version = useStoreValue((s) => s.updateVersion);
  const notes = useStoreValue((s) => s.updateReleaseNotes);
  const checkUpdates = useStoreValue((s) => s.checkUpdates);

  const [check, setCheck] = useState<UpdateCheck | null>(null);
  useEffect(() => {
    let shown = true;
    void a.checkForUpdate().then((found) => shown && setCheck(found));
    return () => {
      shown = false;
    };
  }, []);
  const stop = (e: Event) => e.stopPropagation();

  return (
    <div class="update-view">
      <div class="update-section">
        <h3 class="section-title">{'📡 ' + t('extras.updateTitle')}</h3>
        <div class="update-version-label">{`${t('extras.updateVersion')}: v${APP_VERSION}`}</div>
        {available ? (
          <>
            <div class="update-available-label">{`${t('extras.updateAvailable')}: v${version}`}</div>
            {notes !== '' && <div class="update-notes">{notes}</div>}
            <button class="download-btn" onClick={() => void a.openUpdateDownload(store.get().updateDownloadUrl)}>
              {t('extras.downloadUpdate')}
            </button>
          </>
        ) : (
          check === 'current' && <div class="update-current-label">{'✓ ' + t('extras.updateCurrent')}</div>
        )}
        <label class="menu-item" onClick={stop}>
          <span>{t('extras.checkUpdates')}</span>
          <input
            type="checkbox"
            checked={checkUpdates}
            onClick={stop}
            onChange={(e) => a.setCheckUpdates((e.currentTarget as HTMLInputElement).checked)}
          />
        </label>
      </div>
    </div>
  );
}
