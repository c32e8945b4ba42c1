// The Keyboard tab: the key recorder. A click on the box starts a recording; while it runs and
// this tab is shown, every key press of the window (but those typed into a text field) is taken,
// its default cancelled, and its name added once. Add (in the action column) or Clear end it.
import { useEffect } from 'preact/hooks';
import { useApp, useStoreValue } from '../../shared/store/useStore';
import { configuratorActions } from '../configuratorActions';
import { emphasisParts } from '../../shared/texts/lookup';
import { useTexts } from '../../shared/texts/useTexts';
import { NOTHING_RECORDED, appendRecordedKey, recordedKeyName, typedIntoField } from './recorder';

export function KeyboardView() {
  const { store } = useApp(configuratorActions);
  const { t } = useTexts();
  const a = store.actions;
  const isRecording = useStoreValue((s) => s.isRecording);
  const recordedKeys = useStoreValue((s) => s.recordedKeys);
  const keyboardSelected = useStoreValue((s) => s.selectedButtons[0]?.type === 'keyboard');

  useEffect(() => {
    if (!isRecording) return;
    const onKey = (e: KeyboardEvent) => {
      if (typedIntoField(e.target)) return;
      const name = recordedKeyName(e.key);
      // A press that names no key is left alone: the shell's marker behind the keys, which it
      // waits to get back before it asks a closing window's page, is one.
      if (!name) return;
      e.preventDefault();
      a.setRecordedKeys(appendRecordedKey(store.get().recordedKeys, name));
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [isRecording]);

  const start = () => {
    if (isRecording) return;
    a.setIsRecording(true);
    a.setRecordedKeys(NOTHING_RECORDED);
  };
  const clear = (e: Event) => {
    e.stopPropagation();
    a.setIsRecording(false);
    a.setRecordedKeys(NOTHING_RECORDED);
    a.clearSelectedButtons();
  };

  return (
    <div class="teclado-view">
      <h3 class="section-title">{t('teclado.title')}</h3>
      <div
        class={`recorder-box${isRecording ? ' listening' : ''}${keyboardSelected ? ' selected' : ''}`}
        role="button"
        onClick={start}
      >
        <span>{t(isRecording ? 'teclado.listening' : 'teclado.tapToRecord')}</span>
        <span class="recorder-keys">{recordedKeys}</span>
      </div>
      <div class="recorder-hint">
        <span>
          {emphasisParts(t('teclado.hintAdd')).map((p) => (p.strong ? <strong>{p.text}</strong> : p.text))}
        </span>
        <button class="recorder-clear-btn" onClick={clear}>
          {t('teclado.clear')}
        </button>
      </div>
    </div>
  );
}
