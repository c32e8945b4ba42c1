// The 12-hour time picker of the alarm, in the Utilities tab and (compact) in the context menu.
// It keeps no state: it shows the hour and minute it is given and hands every pick back as
// "HH:MM" (24-hour).
import { isPm, timeText, to12, to24, two } from './timeTexts';

export interface AlarmPickerLabels {
  hours: string;
  minutes: string;
  am: string;
  pm: string;
}

export interface AlarmPickerProps {
  hour: number;
  minute: number;
  onPick: (time: string) => void;
  labels: AlarmPickerLabels;
  compact?: boolean;
}

const HOURS = Array.from({ length: 12 }, (_, i) => i + 1);
const MINUTES = Array.from({ length: 12 }, (_, i) => i * 5);

export function AlarmPicker({ hour, minute, onPick, labels, compact }: AlarmPickerProps) {
  const shown = to12(hour);
  const pm = isPm(hour);
  const cls = (base: string, on: boolean) => base + (on ? ' active' : '');
  return (
    <div class={`alarm-picker${compact ? ' compact' : ''}`}>
      <div class="alarm-picker-preview">⏰ {timeText(hour, minute)}</div>
      <div class="alarm-picker-label">{labels.hours}</div>
      <div class="alarm-picker-grid">
        {HOURS.map((h) => (
          <button key={h} class={cls('alarm-picker-cell', h === shown)} onClick={() => onPick(timeText(to24(h, pm), minute))}>
            {two(h)}
          </button>
        ))}
      </div>
      <div class="alarm-picker-period">
        {([false, true] as const).map((p) => (
          <button key={String(p)} class={cls('alarm-picker-chip', p === pm)} onClick={() => onPick(timeText(to24(shown, p), minute))}>
            {p ? labels.pm : labels.am}
          </button>
        ))}
      </div>
      <div class="alarm-picker-label">{labels.minutes}</div>
      <div class="alarm-picker-grid">
        {MINUTES.map((m) => (
          <button key={m} class={cls('alarm-picker-cell', m === minute)} onClick={() => onPick(timeText(hour, m))}>
            {two(m)}
          </button>
        ))}
      </div>
    </div>
  );
}
