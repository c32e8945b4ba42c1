// The Utilities tab: the dock's system buttons (drawer, notes, shutdown teaser, palette, the two
// clocks, a timer and an alarm) as pending buttons, and the palette magnet's hunt key. The mute
// boxes, the alarm's time and the picker are state of the tab, lost when it is left.
import { useState } from 'preact/hooks';
import { settingsActions } from '../../shared/actions/settings';
import type { PendingButton } from '../../shared/store/state';
import { useApp, useStoreValue } from '../../shared/store/useStore';
import { configuratorActions } from '../configuratorActions';
import type { TextKey } from '../../shared/texts/lookup';
import { useTexts } from '../../shared/texts/useTexts';
import { AlarmPicker } from '../../shared/components/AlarmPicker';
import {
  TIMER_PRESETS,
  alarmAction,
  holdsAction,
  holdsExactly,
  muteAlarm,
  muteTimer,
  parseTime,
  pickAlarmTime,
  timerAction,
  toggleAlarm,
  toggleTimer,
} from './selection';

interface Tool {
  emoji: string;
  textKey: TextKey;
  action: string;
  tooltipKey?: TextKey;
  soon?: boolean;
}

const TOOLS: Tool[] = [
  { emoji: '🗂️', textKey: 'sistema.cajon', action: 'cajon', tooltipKey: 'sistema.cajonDesc' },
  { emoji: '📝', textKey: 'sistema.notepad', action: 'notepad' },
  { emoji: '⏻', textKey: 'sistema.shutdown', action: 'shutdown', tooltipKey: 'sistema.shutdownDesc', soon: true },
];
const SECOND_TOOLS: Tool[] = [{ emoji: '🎨', textKey: 'sistema.palette', action: 'palette' }];
const CLOCKS: Tool[] = [
  { emoji: '🕐', textKey: 'sistema.clock', action: 'clock' },
  { emoji: '📅', textKey: 'sistema.clockDate', action: 'clockdate' },
];

export function UtilitiesView() {
  const { store } = useApp(settingsActions, configuratorActions);
  const { t } = useTexts();
  const a = store.actions;
  const selection = useStoreValue((s) => s.selectedButtons);
  const huntKey = useStoreValue((s) => s.paletteHuntKey);
  const [timerMute, setTimerMute] = useState(false);
  const [alarmTime, setAlarmTime] = useState('09:00');
  const [alarmMute, setAlarmMute] = useState(false);
  const [pickerOpen, setPickerOpen] = useState(false);

  const select = (next: PendingButton[]) => a.setSelectedButtons(next);
  const current = () => store.get().selectedButtons;
  const system = (emoji: string, label: string, action: string): PendingButton => ({ emoji, label, action, type: 'system' });
  const timer = (action: string) => system('⏱️', t('sistema.timer'), action);
  const alarm = (action: string) => system('⏰', t('sistema.alarm'), action);

  const grid = (tools: Tool[], extra = '') => (
    <div class={`sistema-grid${extra}`}>
      {tools.map((tool) => (
        <button
          key={tool.action}
          class={`sistema-btn${holdsAction(selection, tool.action) ? ' selected' : ''}`}
          title={tool.tooltipKey ? t(tool.tooltipKey) : undefined}
          onClick={() => a.toggleSelectedButton(system(tool.emoji, t(tool.textKey), tool.action))}
        >
          {tool.soon && <span class="soon-badge">{t('sistema.soonBadge')}</span>}
          {tool.emoji}
          <span class="label">{t(tool.textKey)}</span>
        </button>
      ))}
    </div>
  );

  const pickTimer = (seconds: number) => select(toggleTimer(current(), timer(timerAction(seconds, timerMute))));
  const timerHeld = (seconds: number) => holdsAction(selection, `timer:${seconds}`);
  const [hour, minute] = parseTime(alarmTime);
  const muteRow = (checked: boolean, onChange: (on: boolean) => void) => (
    <div class="timer-mute-row">
      <label class="timer-mute-option">
        <input type="checkbox" checked={checked} onChange={(e) => onChange((e.currentTarget as HTMLInputElement).checked)} />
        {'🔕 ' + t('sistema.muteBeep')}
      </label>
    </div>
  );

  return (
    <div class="sistema-view">
      <h3 class="section-title">{t('sistema.tools')}</h3>
      {grid(TOOLS)}
      {grid(SECOND_TOOLS, ' tools-grid')}
      <div class="hunt-key-row">
        <label class="hunt-key-label" for="hunt-key">
          {t('sistema.huntKeyLabel')}
        </label>
        <input
          id="hunt-key"
          class="hunt-key-input"
          type="text"
          value={huntKey}
          placeholder={t('sistema.huntKeyPlaceholder')}
          spellcheck={false}
          autocomplete="off"
          maxLength={40}
          onInput={(e) => a.setPaletteHuntKey((e.currentTarget as HTMLInputElement).value)}
        />
        <div class="hunt-key-hint">{t('sistema.huntKeyHint')}</div>
      </div>

      <h3 class="section-title">{t('sistema.clocks')}</h3>
      {grid(CLOCKS)}

      <h3 class="section-title">{t('sistema.timerTitle')}</h3>
      <div class="timer-hero-row">
        <button class={`timer-hero${timerHeld(30) ? ' selected' : ''}`} onClick={() => pickTimer(30)}>
          ⏱️
          <span class="label">0:30</span>
        </button>
      </div>
      <div class="timer-chips">
        {TIMER_PRESETS.map((p) => (
          <button key={p.seconds} class={`timer-chip${timerHeld(p.seconds) ? ' active' : ''}`} onClick={() => pickTimer(p.seconds)}>
            {p.chip}
          </button>
        ))}
      </div>
      {muteRow(timerMute, (on) => {
        setTimerMute(on);
        select(muteTimer(current(), on));
      })}

      <h3 class="section-title">{t('sistema.alarmTitle')}</h3>
      <div class="timer-hero-row">
        <button
          class={`timer-hero${holdsExactly(selection, alarmAction(alarmTime, alarmMute)) ? ' selected' : ''}`}
          onClick={() => select(toggleAlarm(current(), alarm(alarmAction(alarmTime, alarmMute))))}
        >
          ⏰
          <span
            class="label alarm-hero-time"
            title={t('sistema.hours')}
            onClick={(e) => {
              e.stopPropagation();
              setPickerOpen(!pickerOpen);
            }}
          >
            {alarmTime} <span class="alarm-hero-caret">▾</span>
          </span>
        </button>
      </div>
      {pickerOpen && (
        <AlarmPicker
          hour={hour}
          minute={minute}
          labels={{ hours: t('sistema.hours'), minutes: t('sistema.minutes'), am: t('sistema.am'), pm: t('sistema.pm') }}
          onPick={(time) => {
            setAlarmTime(time);
            select(pickAlarmTime(current(), time, alarmMute, alarm));
          }}
        />
      )}
      {muteRow(alarmMute, (on) => {
        setAlarmMute(on);
        select(muteAlarm(current(), on));
      })}
    </div>
  );
}
