// @vitest-environment happy-dom
import { render } from 'preact';
import { act } from 'preact/test-utils';
import { describe, expect, it } from 'vitest';
import { AppContext } from '../../shared/store/useStore';
import { testApp } from '../../shared/testing/testApp';
import { mountPoint } from '../../shared/testing/testMount';
import { UpdateView } from './UpdateView';

const mounted = mountPoint();

// The panel once its check (if any) has settled, with the fake's reply to the update check.
async function panel(checkUpdates: boolean, reply: 'fails' | 'never' | string) {
  const app = testApp({ label: 'configurator' });
  app.store.set({ checkUpdates });
  if (reply === 'fails') app.fake.fail('check_for_update', 'Network error: offline');
  else if (reply === 'never') app.fake.reply('check_for_update', () => new Promise(() => {}));
  else app.fake.reply('check_for_update', { version: reply, downloadUrl: 'https://d', releaseNotes: '' });
  await act(async () =>
    render(
      <AppContext.Provider value={app}>
        <UpdateView />
      </AppContext.Provider>,
      mounted.el,
    ),
  );
  await act(async () => new Promise((r) => setTimeout(r, 0)));
  return app;
}

const line = (cls: string) => mounted.el.querySelector(cls)?.textContent ?? null;

describe('the update panel', () => {
  // Only an answered check says the program is current; no answer claims nothing.
  it.each([
    ['checked, this version current', true, '1.3.0', '✓ Mirvane is up to date', null, 1],
    ['checked, an older one announced', true, '1.2.9', '✓ Mirvane is up to date', null, 1],
    ['checked, a newer one out', true, '1.3.1', null, 'New version available: v1.3.1', 1],
    ['the check failed (offline)', true, 'fails', null, null, 1],
    ['the check still running', true, 'never', null, null, 1],
    ['checking turned off', false, '9.0.0', null, null, 0],
  ])('%s', async (_, on, reply, current, available, calls) => {
    const app = await panel(on as boolean, reply as string);
    expect(line('.update-current-label')).toBe(current);
    expect(line('.update-available-label')).toBe(available);
    expect(line('.update-version-label')).toBe('Installed version: v1.3.0');
    expect(app.fake.callsOf('check_for_update')).toHaveLength(calls as number);
  });

  it('keeps an update it found after checking is turned off', async () => {
    await panel(true, '1.3.1');
    await act(async () => void (mounted.el.querySelector('.menu-item input') as HTMLInputElement).click());
    expect(line('.update-available-label')).toBe('New version available: v1.3.1');
  });
});
