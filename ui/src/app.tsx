import { currentWindowLabel } from './bridge';

export function RootView() {
  return <div class="window-label">{currentWindowLabel()}</div>;
}
