// The settings window (window `configurator`): the header (the window's drag area), the sidebar
// of tabs with the quit button, the current tab, and the action column (Add, Add separator,
// Close). The window is created hidden: the view shows and focuses it when it mounts.
//
// The tab starts from the `cat` query parameter; a tab choice or "configurator-goto" empties the
// selection. The changes other windows announce are taken into the store, but for this window's
// own changes still to be written. One support-document cache serves the Feedback and Support
// tabs for the life of the window.
import type { JSX } from 'preact';
import { useEffect, useRef, useState } from 'preact/hooks';
import { updateActions } from '../shared/actions/update';
import { SUPPORT_URL } from '../shared/buildSettings';
import { useApp, useStoreValue } from '../shared/store/useStore';
import { useTexts } from '../shared/texts/useTexts';
import { configuratorActions } from './configuratorActions';
import { CompanionTabView } from './companion/CompanionTabView';
import { ExtrasView } from './extras/ExtrasView';
import { FeedbackView } from './feedback/FeedbackView';
import { KeyboardView } from './keyboard/KeyboardView';
import { MediaView } from './media/MediaView';
import { attachPenScrollbars, attachPenScrollDrag } from './penScroll';
import { SupportView } from './support/SupportView';
import { createSupportCache, type SupportCache } from './support/support';
import { TABS, initialTab, isTabId, type TabId } from './tabs';
import { UtilitiesView } from './utilities/UtilitiesView';

export const PEN_SCROLL_SELECTORS = ['.configurator .content', '.character-list'];

const TAB_VIEWS: Record<TabId, (support: SupportCache) => JSX.Element> = {
  multimedia: () => <MediaView />,
  teclado: () => <KeyboardView />,
  sistema: () => <UtilitiesView />,
  companero: () => <CompanionTabView />,
  extras: () => <ExtrasView />,
  feedback: (support) => <FeedbackView support={support} />,
  apoyar: (support) => <SupportView support={support} />,
};

export function ConfiguratorView() {
  const { client, store } = useApp(updateActions, configuratorActions);
  const { t } = useTexts();
  const a = store.actions;
  const theme = useStoreValue((s) => s.theme);
  const updateAvailable = useStoreValue((s) => s.updateAvailable);
  // A tab keeps its own state while it is shown (a message being written, the alarm being set):
  // choosing it again does not start it over.
  const [tab, setTab] = useState<TabId>(() => initialTab(() => client.query()));
  const support = useRef<SupportCache | undefined>(undefined);
  support.current ??= createSupportCache(() => client.commands.fetch_support_state({ url: SUPPORT_URL }));

  useEffect(() => {
    client.shell.windows.show().catch(() => {});
    client.shell.windows.focus().catch(() => {});
    const stops = [
      client.events.listen('config-updated', () => void a.takeStoredSettings()),
      client.events.listen('configurator-goto', (p) => {
        if (!isTabId(p?.cat)) return;
        a.clearSelectedButtons();
        setTab(p.cat);
      }),
    ];
    const removers = [attachPenScrollDrag(PEN_SCROLL_SELECTORS), attachPenScrollbars(PEN_SCROLL_SELECTORS)];
    return () => {
      for (const stop of stops) stop.then((u) => u(), () => {});
      for (const remove of removers) remove();
    };
  }, []);

  const choose = (id: TabId) => {
    a.clearSelectedButtons();
    setTab(id);
    if (store.get().updateAvailable) {
      a.dismissUpdate();
      void client.events.emit('update-seen').catch(() => {});
    }
  };

  return (
    <div class={`configurator ${theme}`}>
      <div class="config-header" data-mirvane-drag-region>
        <span class="config-title">{t('configurator.title')}</span>
      </div>
      <div class="config-body">
        <nav class="sidebar">
          {TABS.map((entry) => (
            <button
              key={entry.id}
              class={`${entry.className}${entry.id === tab ? ' active' : ''}`}
              onClick={() => choose(entry.id)}
            >
              {t(entry.textKey)}
              {entry.id === 'extras' && updateAvailable && <span class="update-badge">🔴</span>}
            </button>
          ))}
          <button class="sidebar-exit-btn" onClick={() => void a.exitApp()}>
            {t('extras.exitApp')}
          </button>
        </nav>
        <div class="content">
          <div class="content-wrapper" key={tab}>
            {TAB_VIEWS[tab](support.current)}
          </div>
        </div>
        <div class="actions">
          <button class="action-btn apply" onClick={() => void a.addSelectedButtons()}>
            {t('configurator.add')}
          </button>
          <button class="action-btn" onClick={() => void a.addSeparatorButton()}>
            {t('configurator.addSeparator')}
          </button>
          <button class="action-btn close" onClick={() => void a.closeConfigurator()}>
            {t('configurator.close')}
          </button>
        </div>
      </div>
    </div>
  );
}
