// The 12-hour alarm time picker of the Utilities tab, also shown by the context menu in its
// compact form. Stateless: it draws the hour and minute it is given and hands every pick to
// `onPick` as a 24-hour "HH:MM" text.
import { pad2 } from '../../shared/buttonActions';

export interface AlarmPickerLabels {
  hours: string;
  minutes: string;
  am: string;
  pm: string;
}

export interface AlarmPickerProps {
  hour: number; // 0..23
  minute: number; // 0..59
  onPick(time: string): void;
  labels: AlarmPickerLabels;
  compact?: boolean;
}

// 12 stands for 0 in the morning and for 12 at noon; any other h is h or h + 12.
export const to24 = (h12: number, pm: boolean): number => (h12 === 12 ? (pm ? 12 : 0) : pm ? h12 + 12 : h12);
export const to12 = (h24: number): number => (h24 === 0 ? 12 : h24 > 12 ? h24 - 12 : h24);

const HOURS = Array.from({ length: 12 }, (_, i) => i + 1);
const MINUTES = Array.from({ length: 12 }, (_, i) => i * 5);

export function AlarmPicker({ hour, minute, onPick, labels, compact }: AlarmPickerProps) {
  const shown = to12(hour);
  const pm = hour >= 12;
  const pick = (h: number, m: number) => onPick(`${pad2(h)}:${pad2(m)}`);
  const cell = (text: string, active: boolean, onClick: () => void) => (
    <button key={text} class={`alarm-picker-cell${active ? ' active' : ''}`} onClick={onClick}>
      {text}
    </button>
  );
  return (
    <div class={`alarm-picker${compact ? ' compact' : ''}`}>
      <div class="alarm-picker-preview">{`⏰ ${pad2(hour)}:${pad2(minute)}`}</div>
      <div class="alarm-picker-label">{labels.hours}</div>
      <div class="alarm-picker-grid">
        {HOURS.map((h) => cell(pad2(h), h === shown, () => pick(to24(h, pm), minute)))}
      </div>
      <div class="alarm-picker-period">
        {[false, true].map((p) => (
          <button
            key={String(p)}
            class={`alarm-picker-chip${p === pm ? ' active' : ''}`}
            onClick={() => pick(to24(shown, p), minute)}
          >
            {p ? labels.pm : labels.am}
          </button>
        ))}
      </div>
      <div class="alarm-picker-label">{labels.minutes}</div>
      <div class="alarm-picker-grid">
        {MINUTES.map((m) => cell(pad2(m), m === minute, () => pick(hour, m)))}
      </div>
    </div>
  );
}
