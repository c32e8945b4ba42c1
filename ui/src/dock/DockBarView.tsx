// The dock's bar in window `main`: the glass bar and, while nothing is configured, the ghost
// button with its hint. The buttons, ordering, positioning and the context menu come with the
// dock's own work; until then a configured dock shows its empty bar.
import { useStoreValue } from '../shared/store/useStore';
import { useTexts } from '../shared/texts/useTexts';

function GhostButton() {
  const size = useStoreValue((s) => s.size);
  const opacity = useStoreValue((s) => s.opacity);
  return (
    <div class="button-scale-wrapper" style={{ transform: `scale(${size})` }}>
      <button
        class="ghost-btn"
        style={{ opacity }}
        onClick={(e) => {
          e.preventDefault();
          e.stopPropagation();
        }}
      >
        <span class="emoji">➕</span>
        <span class="label">Mirvane</span>
      </button>
    </div>
  );
}

export function DockBarView() {
  const { t } = useTexts();
  const opacity = useStoreValue((s) => s.opacity);
  const orderMode = useStoreValue((s) => s.orderMode);
  const showNames = useStoreValue((s) => s.showNames);
  const textSize = useStoreValue((s) => s.textSize);
  const configured = useStoreValue((s) => s.configured);
  const empty = useStoreValue((s) => s.buttons.length === 0);
  const update = useStoreValue((s) => s.updateAvailable && !s.updateSeen);
  const classes = ['toolbar', `order-${orderMode}`];
  if (update) classes.push('update-available');
  if (opacity >= 1) classes.push('solid');
  return (
    <div class="toolbar-container" style={{ opacity }} onContextMenu={(e) => e.preventDefault()}>
      <div class={classes.join(' ')}>
        <div class="drag-region" />
        <div class="tools-row">
          {(!configured || empty) && (
            <div class="button-hint-group">
              <GhostButton />
              {showNames && <div class={`hint ${textSize}`}>{t('toolbar.hint')}</div>}
            </div>
          )}
        </div>
      </div>
    </div>
  );
}
