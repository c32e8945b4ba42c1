// The settings window's frame in window `configurator`: header (the window's drag area) with the
// title, the body's sidebar, content and action column, and the close button. It shows and
// focuses its window when mounted (the window is created hidden). The tabs come with their own
// work.
import { useEffect } from 'preact/hooks';
import { useApp, useStoreValue } from '../shared/store/useStore';
import { useTexts } from '../shared/texts/useTexts';

export function ConfiguratorView() {
  const { client, store } = useApp();
  const { t } = useTexts();
  const theme = useStoreValue((s) => s.theme);
  useEffect(() => {
    client.shell.windows.show().catch(() => {});
    client.shell.windows.focus().catch(() => {});
  }, []);
  return (
    <div class={`configurator ${theme}`}>
      <div class="config-header" data-mirvane-drag-region>
        <span class="config-title">{t('configurator.title')}</span>
      </div>
      <div class="config-body">
        <nav class="sidebar" />
        <div class="content">
          <div class="content-wrapper" />
        </div>
        <div class="actions">
          <button class="action-btn close" onClick={() => void store.actions.closeOwnWindow()}>
            {t('configurator.close')}
          </button>
        </div>
      </div>
    </div>
  );
}
