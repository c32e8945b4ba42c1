// @vitest-environment happy-dom
import { render } from 'preact';
import { act } from 'preact/test-utils';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ButtonConfig } from '../shared/client/records';
import { AppContext } from '../shared/store/useStore';
import { testApp } from '../shared/testing/testApp';
import { DockButton } from './DockButton';
import { activePeriods } from './ticker';

let host: HTMLElement;
let beeps: number[];

// A web-audio context that records the tones it is asked to play.
class FakeAudio {
  state = 'running';
  currentTime = 0;
  destination = {};
  resume = () => Promise.resolve();
  createGain = () => ({ gain: { setValueAtTime() {}, exponentialRampToValueAtTime() {} }, connect() {} });
  createOscillator = () => ({
    type: '', frequency: { value: 0 }, connect() {},
    start: (at: number) => beeps.push(at), stop() {},
  });
}

beforeEach(() => {
  host = document.createElement('div');
  document.body.appendChild(host);
  beeps = [];
  vi.useFakeTimers();
  vi.stubGlobal('AudioContext', FakeAudio);
});
afterEach(() => {
  render(null, host);
  host.remove();
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

const rec = (over: Partial<ButtonConfig>): ButtonConfig => ({ id: 1, type: 'system', action: '', label: 'Name', emoji: '⭐', ...over });

async function button(b: ButtonConfig, setup: (app: ReturnType<typeof testApp>) => void = () => {}) {
  const app = testApp();
  app.fake.reply('save_config', null).reply('load_config', { version: 1 });
  setup(app);
  const draw = (x: ButtonConfig) => render(<AppContext.Provider value={app}><DockButton b={x} /></AppContext.Provider>, host);
  await act(async () => draw(b));
  return { app, redraw: (x: ButtonConfig) => act(async () => draw(x)) };
}

const tick = (ms: number) => act(async () => void (await vi.advanceTimersByTimeAsync(ms)));
const click = (el: Element | null) => act(async () => (el as HTMLElement).click());
const $ = (sel: string) => host.querySelector<HTMLElement>(sel);

describe('plain buttons', () => {
  it.each([
    [rec({ type: 'keyboard', action: 'key:b', innerText: 'b' }), 'dock-btn keyboard', '⌨️b', 'Name'],
    [rec({ type: 'keyboard', action: 'mix:ctrl + z', label: 'Mix 3', color: '#ef4444' }), 'dock-btn keyboard mix-btn', '⌨️3', 'ctrl + z'],
    [rec({ type: 'keyboard', action: 'b' }), 'dock-btn keyboard keyboard-base', '⭐', 'Name'],
    [rec({ action: 'shutdown', emoji: '⏻', innerText: 'Off' }), 'dock-btn system', '⏻Off', 'Name'],
  ])('%o draws as %s', async (b, classes, content, tooltip) => {
    await button(b);
    const el = $('.button-scale-wrapper > button')!;
    expect(el.className).toBe(classes);
    expect(el.textContent).toBe(content);
    expect(el.title).toBe(tooltip);
    if (b.color) expect(el.style.borderColor).toBe('#ef4444');
    if (b.action === 'shutdown') expect($('.emoji.emoji-power')).not.toBeNull();
    expect($('.button-outer-wrapper > .label.medium')?.textContent).toBe(b.label);
  });

  it('system buttons run their store actions; shutdown opens Support and the drawer teaser', async () => {
    const { app, redraw } = await button(rec({ action: 'notepad' }));
    const a = app.store.actions;
    const spies = (['toggleNotepad', 'togglePalette', 'toggleCajon', 'openConfigurator', 'showCajonPreview'] as const).map((n) =>
      vi.spyOn(a, n).mockResolvedValue(),
    );
    for (const action of ['notepad', 'palette', 'cajon', 'shutdown', 'other']) {
      await redraw(rec({ action }));
      await click($('.dock-btn'));
    }
    expect(spies.map((s) => s.mock.calls)).toEqual([[[]], [[]], [[]], [['apoyar']], [[]]]);
    expect(app.fake.calls.filter((c) => c.cmd.startsWith('do_'))).toEqual([]);
  });

  it('a left-click button does not run again on its own synthetic click', async () => {
    const { app } = await button(rec({ type: 'mouse', action: 'leftClick' }));
    let answer!: () => void;
    app.fake.reply('do_simulate_mouse', () => new Promise((r) => (answer = () => r('ok'))));
    await click($('.dock-btn'));
    await click($('.dock-btn')); // the echo, while the command runs
    await act(async () => answer());
    await tick(100);
    await click($('.dock-btn')); // the echo right after it
    expect(app.fake.callsOf('do_simulate_mouse')).toHaveLength(1);
    await tick(400);
    await click($('.dock-btn'));
    expect(app.fake.callsOf('do_simulate_mouse')).toHaveLength(2);
  });

  it.each(['mouseBack', 'mouseForward'])('%s sends every quick repeated click at once', async (action) => {
    const { app } = await button(rec({ type: 'mouse', action }));
    app.fake.reply('do_simulate_mouse', () => new Promise(() => {})); // still running
    for (let i = 0; i < 3; i++) {
      await click($('.dock-btn'));
      await tick(50);
    }
    expect(app.fake.callsOf('do_simulate_mouse')).toEqual([{ action }, { action }, { action }]);
  });
});

describe('shortcut buttons', () => {
  it('show the shortcut of the store and open its target; a missing one shows 📎 and does nothing', async () => {
    const { app, redraw } = await button(rec({ action: 'shortcut:12', label: 'Old' }), (a) =>
      a.store.set({ shortcuts: [{ id: 12, folderId: 'f', targetPath: '/art/refs', name: 'Refs', kind: 'folder', subLabel: 'art' }] }),
    );
    app.fake.reply('open_shortcut', null);
    expect($('.dock-btn')!.textContent).toBe('📂');
    expect($('.label')!.textContent).toBe('Refs');
    await click($('.dock-btn'));
    expect(app.fake.callsOf('open_shortcut')).toEqual([{ target: '/art/refs' }]);

    await redraw(rec({ action: 'shortcut:99', label: 'Gone' }));
    expect($('.dock-btn')!.textContent).toBe('📎');
    expect($('.label')!.textContent).toBe('Gone');
    await click($('.dock-btn'));
    expect(app.fake.callsOf('open_shortcut')).toHaveLength(1);
  });
});

describe('volume slider', () => {
  const slider = rec({ type: 'media', action: 'volume', isSlider: true });
  const input = () => $('.volume-slider-input') as HTMLInputElement;
  const move = (v: number) =>
    act(async () => {
      input().value = String(v);
      input().dispatchEvent(new Event('input', { bubbles: true }));
    });

  it('starts from the calibration, polls every 3 s unless held, and sends at most every 50 ms', async () => {
    let level: number | null = null;
    const { app } = await button(slider, (a) => {
      a.fake.reply('init_volume', 70).reply('get_volume', () => level ?? Promise.reject('no sound')).reply('set_volume', null);
    });
    await tick(0);
    expect(input().value).toBe('70');
    level = 55;
    await tick(3000);
    expect(input().value).toBe('55');

    await tick(2000);
    await move(20);
    await tick(30);
    await move(25);
    expect(app.fake.callsOf('set_volume')).toEqual([{ level: 20 }]);
    expect(app.store.get().lastVolume).toBe(20);
    level = 90;
    await tick(970); // a poll within 2 s of the last movement
    expect(input().value).toBe('25');
    await tick(3000);
    expect(input().value).toBe('90');
  });

  it('on release sends the level let go at when the last moves fell inside the 50 ms limit, once', async () => {
    let sink = 70; // the sound server's level
    const { app } = await button(slider, (a) => {
      a.fake.reply('init_volume', 70).reply('get_volume', () => sink).reply('set_volume', (x: { level: number }) => {
        sink = x.level;
        return null;
      });
    });
    const release = () =>
      act(async () => {
        for (const type of ['mouseup', 'change']) input().dispatchEvent(new Event(type, { bubbles: true }));
      });
    await tick(0);
    for (const v of [20, 25, 31]) {
      await move(v);
      await tick(15);
    }
    await release();
    expect(app.fake.callsOf('set_volume')).toEqual([{ level: 20 }, { level: 31 }]);
    expect(app.store.get().lastVolume).toBe(31);
    await tick(3000);
    expect(input().value).toBe('31'); // the poll finds what was let go at

    await tick(100);
    await move(40); // a release at the level just sent sends nothing more
    await release();
    await release(); // nor does one without a move
    expect(app.fake.callsOf('set_volume').map((c) => c.level)).toEqual([20, 31, 40]);
  });

  it('keeps a level the back end could not set neither as the last volume nor on the slider once let go', async () => {
    let output = true; // whether the sound server has an output
    let sink = 70;
    const { app } = await button(slider, (a) => {
      a.fake.reply('init_volume', 70).reply('get_volume', () => sink).reply('set_volume', (x: { level: number }) => {
        if (!output) return Promise.reject('no sound output');
        sink = x.level;
        return null;
      });
    });
    await tick(0);
    await move(40);
    expect(app.store.get().lastVolume).toBe(40);
    await tick(100);

    output = false;
    await move(10);
    expect(input().value).toBe('10'); // held: the hand is not fought
    expect(app.store.get().lastVolume).toBe(40);
    const polls = app.fake.callsOf('get_volume').length;
    await act(async () => void input().dispatchEvent(new Event('change', { bubbles: true })));
    expect(app.fake.callsOf('get_volume')).toHaveLength(polls + 1); // read back at once
    expect(input().value).toBe('40');

    await click($('.slider-emoji')); // a refused mute, not held: read back at once too
    await tick(0);
    expect(app.fake.callsOf('set_volume').at(-1)).toEqual({ level: 0 });
    expect(input().value).toBe('40');
    expect(app.store.get().lastVolume).toBe(40);
  });

  it('the icon mutes and restores the level remembered at the last mute', async () => {
    const { app } = await button(slider, (a) => {
      a.fake.reply('init_volume', 70).fail('get_volume', 'no sound').reply('set_volume', null);
    });
    await tick(0);
    expect($('.slider-emoji')!.textContent).toBe('🔊');
    await move(0); // moved to 0: muted, but the remembered level stays 60
    await tick(100);
    await click($('.slider-emoji'));
    expect(input().value).toBe('70');
    await click($('.slider-emoji'));
    expect(input().value).toBe('0');
    expect(app.fake.callsOf('set_volume').map((c) => c.level)).toEqual([0, 70, 0]);
  });

  it('stops polling when removed', async () => {
    const { app } = await button(slider, (a) => a.fake.reply('init_volume', 50).reply('get_volume', 50));
    await tick(3000);
    render(null, host);
    const polls = app.fake.callsOf('get_volume').length;
    await tick(9000);
    expect(app.fake.callsOf('get_volume')).toHaveLength(polls);
  });
});

describe('media card', () => {
  it('shows the placeholders while nothing plays, the session when one does, and sends its keys', async () => {
    let info: unknown = null;
    const { app } = await button(rec({ type: 'media', action: 'player', isPlayer: true }), (a) => {
      a.fake.reply('get_media_info', () => info ?? Promise.reject('no session')).reply('do_simulate_media', 'ok');
    });
    await tick(0);
    expect([$('.player-art')!.textContent, $('.player-title')!.textContent, $('.player-artist')!.textContent]).toEqual(['🎵', 'Song', 'Artist']);
    info = { title: 'Nocturne', artist: 'Ana', thumbnail: 'data:image/png;base64,AA==' };
    await tick(3000);
    expect($('.player-title')!.textContent).toBe('Nocturne');
    expect($('.player-art-img')!.getAttribute('src')).toBe('data:image/png;base64,AA==');
    info = null; // the player went away
    await tick(3000);
    expect($('.player-title')!.textContent).toBe('Song');

    const ctrls = [...host.querySelectorAll('.player-ctrl-btn')];
    expect(ctrls.map((c) => c.textContent)).toEqual(['⏮️', '▶️', '⏭️', '🔊', '🔉', '🔇']);
    for (const c of ctrls) await click(c);
    await click(host.querySelectorAll('.player-ctrl-btn')[1]);
    expect(app.fake.callsOf('do_simulate_media').map((c) => c.action)).toEqual(['prev', 'play', 'next', 'volumeup', 'volumedown', 'mute', 'pause']);
  });
});

describe('time buttons', () => {
  it('a timer counts down, beeps once at 0, shows its finished look for 3 s, then its full time', async () => {
    await button(rec({ action: 'timer:3' }));
    expect($('.timer-time')!.textContent).toBe('0:03');
    await click($('.timer-btn'));
    expect($('.timer-btn.running')).not.toBeNull();
    await tick(1000);
    expect($('.timer-time')!.textContent).toBe('0:02');
    await tick(2000);
    expect($('.timer-btn.finished')).not.toBeNull();
    expect($('.timer-fill')!.style.width).toBe('0%');
    expect(beeps).toEqual([0, 0.22]);
    await tick(3000);
    expect($('.timer-btn')!.className).toBe('dock-btn system timer-btn');
    expect($('.timer-time')!.textContent).toBe('0:03');
    expect(beeps).toHaveLength(2);
    expect(activePeriods()).toEqual([]); // an idle timer keeps no ticker
  });

  it('pauses on a click, resets on a reset request or a new action, and a muted one is silent', async () => {
    const { app, redraw } = await button(rec({ id: 4, action: 'timer:60:mute' }));
    await click($('.timer-btn'));
    await tick(10_000);
    await click($('.timer-btn'));
    expect($('.timer-btn.paused .timer-time')!.textContent).toBe('0:50');
    await act(async () => app.store.actions.requestTimerReset(9));
    expect($('.timer-time')!.textContent).toBe('0:50');
    await act(async () => app.store.actions.requestTimerReset(4));
    expect($('.timer-time')!.textContent).toBe('1:00');

    await click($('.timer-btn'));
    await tick(60_000);
    expect($('.timer-btn.finished')).not.toBeNull();
    expect(beeps).toEqual([]);
    await redraw(rec({ id: 4, action: 'timer:90' }));
    expect($('.timer-btn')!.className).toBe('dock-btn system timer-btn');
    expect($('.timer-time')!.textContent).toBe('1:30');
  });

  it('an alarm rings at its time with a beep, and a click silences it', async () => {
    vi.setSystemTime(new Date(2026, 0, 5, 6, 59, 58));
    await button(rec({ action: 'alarm:7:00' }));
    expect($('.alarm-time')!.textContent).toBe('07:00');
    await tick(2000);
    expect($('.alarm-btn.ringing')).not.toBeNull();
    expect(beeps).toEqual([0, 0.22]);
    await tick(5000);
    expect(beeps).toHaveLength(4);
    await click($('.alarm-btn'));
    expect($('.alarm-btn.ringing')).toBeNull();
    await tick(10_000);
    expect(beeps).toHaveLength(4);
  });

  it('a clock shows 12- or 24-hour time, and the date for the date variant', async () => {
    vi.setSystemTime(new Date(2026, 0, 5, 21, 5, 0));
    const { redraw } = await button(rec({ action: 'clockdate:12' }));
    expect($('.clock-btn.clockdate-btn .clock-time')!.textContent?.replace(/\s/g, ' ')).toBe('09:05 PM');
    expect($('.clock-date')!.textContent).toBe('Mon, Jan 5');
    await redraw(rec({ action: 'clock' }));
    expect($('.clock-time')!.textContent).toBe('21:05');
    expect($('.clock-date')).toBeNull();
    await tick(60_000);
    expect($('.clock-time')!.textContent).toBe('21:06');
  });
});
