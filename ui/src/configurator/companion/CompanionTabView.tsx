// The Companion tab: show or hide the companion, mirror it, and choose its characters: the
// built-in one, or the user's imported files in an order whose first is the resting pose. The
// list of imported files is fetched when the tab is shown, after an import (before its success
// box) and after a delete.
import { useEffect, useState } from 'preact/hooks';
import { settingsActions } from '../../shared/actions/settings';
import { DEFAULT_CHARACTER } from '../../shared/store/state';
import { useApp, useStoreValue } from '../../shared/store/useStore';
import { characterActions, characterRows } from './characters';
import { useTexts } from '../../shared/texts/useTexts';

// The list with `name` swapped with its neighbour `by` places away; unchanged without one.
export function moveCharacter(list: readonly string[], name: string, by: -1 | 1): string[] {
  const i = list.indexOf(name);
  const j = i + by;
  if (i < 0 || j < 0 || j >= list.length) return [...list];
  const out = [...list];
  [out[i], out[j]] = [out[j], out[i]];
  return out;
}

export function CompanionTabView() {
  const { store } = useApp(settingsActions, characterActions);
  const { t } = useTexts();
  const a = store.actions;
  const visible = useStoreValue((s) => s.companionVisible);
  const flipped = useStoreValue((s) => s.companionFlipped);
  const characters = useStoreValue((s) => s.companionCharacters);
  const [files, setFiles] = useState<string[]>([]);
  const [importing, setImporting] = useState(false);

  const fetchFiles = () => a.listCharacters().then((list) => list && setFiles(list));
  useEffect(() => void fetchFiles(), []);

  const builtIn = characters.includes(DEFAULT_CHARACTER);
  const rows = characterRows(characters, files);
  const active = rows.filter((r) => r.active).map((r) => r.name);
  const stop = (e: Event) => {
    e.preventDefault();
    e.stopPropagation();
  };

  return (
    <div class="companero-view">
      <div class="companion-section">
        <div class="companion-info">
          <div class="section-subtitle">{t('extras.companionSubtitle')}</div>
          <div class="section-hint">{t('extras.companionHint')}</div>
        </div>
        <div class="companion-toggle">
          <label>
            <input type="checkbox" checked={visible} onChange={() => void a.toggleCompanionWindow()} />
            {t('extras.showPebbo')}
          </label>
          <label>
            <input type="checkbox" checked={flipped} onChange={() => void a.setCompanionFlipped(!store.get().companionFlipped)} />
            {t('extras.flip')}
          </label>
        </div>
        <div class="character-section">
          <div class="section-subtitle">{t('extras.characterTitle')}</div>
          <button
            class="character-import-btn"
            disabled={importing}
            onClick={async () => {
              setImporting(true);
              try {
                await a.importCharacters(fetchFiles);
              } finally {
                setImporting(false);
              }
            }}
          >
            {t('extras.importCharacter')}
          </button>
          <div class="character-list">
            <label class={`character-row${builtIn ? ' active' : ''}`}>
              <input
                type="checkbox"
                checked={builtIn}
                onChange={() => void a.setCompanionCharacters(store.get().companionCharacters.includes(DEFAULT_CHARACTER) ? [] : [DEFAULT_CHARACTER])}
              />
              <span class="character-name">{'🐱 ' + t('extras.defaultCharacter')}</span>
            </label>
            {rows.map((row) => (
              <label
                key={row.name}
                class={`character-row${row.active ? ' active' : ''}${builtIn ? ' blocked' : ''}`}
                title={row.name}
              >
                <input
                  type="checkbox"
                  checked={row.active}
                  disabled={builtIn}
                  onChange={() => {
                    const list = store.get().companionCharacters;
                    if (list.includes(DEFAULT_CHARACTER)) return;
                    void a.setCompanionCharacters(list.includes(row.name) ? list.filter((n) => n !== row.name) : [...list, row.name]);
                  }}
                />
                <span class="character-name">{row.name}</span>
                {row.active && row.name === active[0] && <span class="character-base-badge">{t('extras.characterBase')}</span>}
                {row.active && (
                  <span class="character-move-btns">
                    {([-1, 1] as const).map((by) => (
                      <button
                        key={by}
                        class="character-move-btn"
                        disabled={by < 0 ? row.name === active[0] : row.name === active[active.length - 1]}
                        onClick={(e) => {
                          stop(e);
                          const list = store.get().companionCharacters;
                          const moved = moveCharacter(list, row.name, by);
                          if (moved.some((n, i) => n !== list[i])) void a.setCompanionCharacters(moved);
                        }}
                      >
                        {by < 0 ? '⬆️' : '⬇️'}
                      </button>
                    ))}
                  </span>
                )}
                <button
                  class="character-delete-btn"
                  onClick={async (e) => {
                    stop(e);
                    if (await a.deleteCharacter(row.name)) await fetchFiles();
                  }}
                >
                  🗑️
                </button>
              </label>
            ))}
          </div>
          <div class="character-hint">{t('extras.characterHint')}</div>
        </div>
      </div>
    </div>
  );
}
