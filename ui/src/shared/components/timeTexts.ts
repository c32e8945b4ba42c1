// Times as the widgets write them, for the dock, its context menu and the settings window alike.
// Pure.

// The 12-hour clock of the alarm picker.
export const to12 = (hour: number) => (hour === 0 ? 12 : hour > 12 ? hour - 12 : hour);
export const isPm = (hour: number) => hour >= 12;
export const to24 = (h12: number, pm: boolean) => (h12 === 12 ? (pm ? 12 : 0) : pm ? h12 + 12 : h12);
export const two = (n: number) => String(n).padStart(2, '0');
export const timeText = (hour: number, minute: number) => `${two(hour)}:${two(minute)}`;

// Minutes without leading zeros, seconds as two digits: 300 -> 5:00, 45 -> 0:45, 5400 -> 90:00.
export function formatRemaining(seconds: number): string {
  return `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, '0')}`;
}
