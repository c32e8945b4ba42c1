// The palette host without its view, in the palette (`palette`, mode main), the collector
// (`recolector`, pod) and the pinned palette (`orlet`, pin). The page edits the palettes
// document; the host holds it over the file (GuardedDocument), so no window's change is lost to
// another's, fits its window to the page, runs the magnifier, saves PNG pictures, opens and
// closes the collector and the pinned palette, and sends the colour-picker hunt key to the
// drawing application.
//
// The three windows. Each page sends every change as the document it made it on and the one it
// made; the host makes the change on the document it holds and writes that, guarded by the file
// as it last read it (`base`). Another window's write ("palettes-updated"), or the file found
// changed (a refused write, the window back in front), is made on what this window holds, its
// own waiting changes kept, and the page is given the result ("mirvane-sync"). Each document the
// page is given carries a revision above any the page has sent or been given: the page takes it
// only when it has sent nothing newer meanwhile (it then gets the host's next one, with that
// change made on it too). What the host writes has a revision above the file's.
//
// A palettes file that cannot be read (the back end answers its cause and tells the user; a
// damaged one has been set aside by then and reads as none) is never written: the page's changes
// wait, and once a read succeeds they are made on what the file holds, written, and shown.
//
// Threads: the window's script thread. Failures are caught and logged with
// "[Palette:<label>]" texts; the page hears of one only as "mirvane-lupa-fallback". Before the
// window goes, however it goes, the page is asked for what it holds and what still waits is
// written; also when the host closes its own window and when its page goes away.

import type { Client } from '../shared/client';
import type { ActionsOf } from '../shared/store/store';
import type { App } from '../shared/store/useStore';
import type { Logger } from '../shared/logger';
import { bottomAboveDock, monitorHolding, roundHalfUp } from '../shared/windows/geometry';
import { isNoPosition } from '../shared/store/state';
import { textFor } from '../shared/texts/lookup';
import { PALETTES_CHANGED } from '../shared/client/commands';
import {
  FrameState, GuardedDocument, LANG, LOAD, PageHost, SaveQueue, THEME, confirmInShellBox, currentLook, dispatch, numberField, pageAddress,
  pageLanguage, readSave, reloadAddress, runMagnifier, PageClosing, stringField, syncThemeAndLanguage, type DocumentKind, type FromPage,
  type PageHandlers, type PageLook,
} from '../shared/pagehost';
import { mergePalettes, normalPalettes, revisionOf, samePalettes, type PalettesDocument } from './document';
import { PALETTE_MODES, type PaletteMode } from './modes';
import type { PaletteToHost, PaletteToPage } from './pageMessages';
import type { paletteActions } from './paletteActions';

export const SHOW_FALLBACK_MS = 2500;
export const RESIZE_EVERY_MS = 400;
export const RESIZE_TRAIL_MS = 30;
export const NOTICE_MS = 2600;
export const RELOAD_WINDOW_MS = 15000;

export { revisionOf } from './document';

// The palettes document as the host holds it over the file.
export const PALETTES: DocumentKind<PalettesDocument> = {
  normal: normalPalettes,
  merge: mergePalettes,
  same: samePalettes,
  stamp: (doc, known) => (revisionOf(doc) > revisionOf(known) ? doc : { ...doc, rev: revisionOf(known) + 1 }),
  // A write comes with a revision above the file's it was built on: one not above the file's as
  // this host knows it was written before it (or is this window's own).
  stale: (doc, known) => known !== null && doc.rev <= known.rev,
};

// The hunt key's parts: split at "+", trimmed, empty parts dropped ("ctrl + shift + x" gives
// ctrl, shift, x; "+ +" gives none).
export function huntKeyParts(key: string): string[] {
  return key.split('+').map((p) => p.trim()).filter((p) => p !== '');
}

export class PaletteHost {
  readonly frame = new FrameState();
  readonly page: PageHost<PaletteToPage, PaletteToHost>;
  private readonly saves: SaveQueue;
  private readonly client: Client;
  readonly label: string;
  private readonly tag: string;
  private readonly info;
  // The theme and language the page was last given (or the address carries).
  private look: PageLook = { theme: 'dark', language: 'es' };
  private shown = false;
  private lastResize: number | undefined;
  private waitingSize: { w: number; h: number } | undefined;
  private sizeTimer: ReturnType<typeof setTimeout> | undefined;
  // The highest revision the page has sent or been given.
  private pageRev = 0;
  private readonly doc: GuardedDocument<PalettesDocument>;
  private readonly startedAt = Date.now();
  private reloaded = false;
  private noticeTimer: ReturnType<typeof setTimeout> | undefined;
  private showTimer: ReturnType<typeof setTimeout> | undefined;
  private noticeText: string | null = null;
  private readonly noticeSubscribers = new Set<() => void>();
  private readonly stops: Promise<() => void>[] = [];
  private readonly closeStep: PageClosing;
  private disposed = false;

  constructor(
    private readonly app: App<ActionsOf<readonly [typeof paletteActions]>>,
    private readonly log: Logger,
    readonly mode: PaletteMode,
    messageWindow?: ConstructorParameters<typeof PageHost<PaletteToPage, PaletteToHost>>[0]['window'],
  ) {
    this.client = app.client;
    this.label = app.client.label() ?? '';
    this.tag = `[Palette:${this.label}]`;
    this.info = (log.info ?? log.debug).bind(log);
    this.saves = new SaveQueue(() => this.store());
    this.doc = new GuardedDocument<PalettesDocument>({
      kind: PALETTES,
      read: async () => (await this.client.commands.load_palettes()) ?? null,
      write: async (data, base) => void (await this.client.commands.save_palettes({ data, base })),
      changed: PALETTES_CHANGED,
      show: (doc) => this.give(doc),
      log: (text, e) => this.log.warn(`${this.tag} save_palettes ${text}:`, e),
    });
    this.page = new PageHost({
      window: messageWindow,
      activation: () => ({ type: 'mirvane-activate', mode: this.mode }),
      onReady: (msg) => void this.answerReady(msg),
      onMessage: (msg) => void dispatch(this.fromPage, msg),
      confirm: confirmInShellBox(this.client, log, this.tag),
    });
    this.closeStep = new PageClosing(this.page, () => this.flush(), this.saves);
  }

  get modeInfo() {
    return PALETTE_MODES[this.mode];
  }

  // The notice shown at the window's bottom, or null.
  get notice(): string | null {
    return this.noticeText;
  }

  onNotice(fn: () => void): () => void {
    this.noticeSubscribers.add(fn);
    return () => void this.noticeSubscribers.delete(fn);
  }

  async start(): Promise<void> {
    const events = this.client.events;
    this.closeStep.register(this.client);
    this.stops.push(
      events.listen('config-updated', () => void this.syncTheme()),
      events.listen('palettes-updated', (doc) => this.doc.heard(doc)),
      events.listen('window-focus', (p) => {
        if (p?.focused === true) void this.doc.refresh();
        else if (p?.focused === false) this.page.post({ type: 'mirvane-blur' });
      }),
    );
    if (this.modeInfo.magnifier) {
      this.stops.push(
        events.listen('lupa-capture', (p) => this.page.post({ type: 'lupa-capture', hex: p?.hex })),
        events.listen('lupa-state', (p) => this.page.post({ type: 'lupa-state', on: p?.on })),
      );
    }
    this.showTimer = setTimeout(() => void this.showOnce(), SHOW_FALLBACK_MS);

    // Both at once: the page's frame waits for them, and the window for its page.
    const [path, settings] = await Promise.all([
      this.client.commands.get_palette_asset().catch((e) => void this.log.error(`${this.tag} asset error:`, e)),
      this.client.commands.load_config().catch(() => null),
    ]);
    this.look = { theme: 'dark', language: pageLanguage(settings?.language) };
    if (this.disposed) return;
    if (path === undefined) {
      this.frame.set({ unavailable: true });
    } else {
      const { pod, pin } = this.modeInfo;
      const address = pageAddress(path, { pod, pin, lang: this.look.language });
      this.page.load(address);
      this.frame.set({ address });
    }
    try {
      const again = await this.client.commands.load_config();
      const saved = again[this.modeInfo.position];
      if (!isNoPosition(saved)) await this.client.shell.windows.setPosition({ x: saved!.x, y: saved!.y });
    } catch (e) {
      this.log.warn(`${this.tag} position error:`, e);
    }
  }

  flush(): Promise<void> {
    return this.saves.flush();
  }

  // The move handle: the same drag as "mirvane-dragwin".
  drag(): Promise<void> {
    return this.dragAndSave();
  }

  dispose(): void {
    this.disposed = true;
    this.closeStep.dispose();
    this.page.dispose();
    this.saves.dispose();
    for (const t of [this.showTimer, this.sizeTimer, this.noticeTimer]) if (t !== undefined) clearTimeout(t);
    for (const stop of this.stops) stop.then((u) => u(), () => {});
  }

  // ---- the handshake's answer, with the mode check ----
  private async answerReady(msg: FromPage<PaletteToHost, 'mirvane-ready'>): Promise<void> {
    if (msg.mode !== undefined && msg.mode !== this.mode) {
      this.log.error(`${this.tag} ready con modo ajeno (${String(msg.mode)} ≠ ${this.mode})`);
      const address = this.page.pageAddress;
      if (!this.reloaded && Date.now() - this.startedAt < RELOAD_WINDOW_MS && address) {
        this.reloaded = true;
        const next = reloadAddress(address);
        this.page.load(next);
        this.log.warn(`${this.tag} recarga de arranque (query corrupta, intento único)`);
        this.frame.set({ address: next });
      }
      return;
    }
    // Every ready (the reload after a wrong mode too) gets the theme and language the settings
    // hold now.
    const [doc, settings] = await Promise.all([
      this.doc.load((e) => this.log.warn(`${this.tag} load_palettes error:`, e)),
      this.client.commands.load_config().catch(() => null),
    ]);
    this.look = currentLook(settings, this.look);
    this.pageRev = Math.max(this.pageRev, revisionOf(doc));
    this.page.post({ type: LOAD, data: doc });
    this.page.post({ type: THEME, theme: this.look.theme });
    this.page.post({ type: LANG, lang: this.look.language });
  }

  private async syncTheme(): Promise<void> {
    const settings = await syncThemeAndLanguage(() => this.client.commands.load_config(), (m) => this.page.post(m),
      (text, e) => this.log.warn(text, e), this.tag);
    this.look = currentLook(settings, this.look);
  }

  // The document the host holds, for the page to show, above any revision the page has.
  private give(doc: PalettesDocument): void {
    this.pageRev = Math.max(doc.rev, this.pageRev + 1);
    this.page.post({ type: 'mirvane-sync', data: { ...doc, rev: this.pageRev } });
  }

  // Rejects when the waiting changes were not written: the queue keeps them and tries again.
  private async store(): Promise<void> {
    try {
      await this.doc.write();
    } catch (e) {
      this.log.warn(`${this.tag} save_palettes error:`, e);
      throw e;
    }
  }

  // ---- page messages ----
  // The collector's and the pinned palette's own messages count only in their windows, the
  // palette's only in the palette, the magnifier's only where it runs.
  private readonly fromPage: PageHandlers<PaletteToHost> = {
    'mirvane-save': (msg) => {
      const req = readSave(msg, true);
      if (!req) return;
      this.pageRev = Math.max(this.pageRev, revisionOf(req.data));
      if (this.doc.change(msg.base, req.data)) this.give(this.doc.current!);
      this.saves.push(null, req.urgent);
    },
    'mirvane-size': (msg) => this.requestSize(msg),
    'mirvane-dragwin': () => this.dragAndSave(),
    'mirvane-magnet': () => this.sendHuntKey(),
    'mirvane-prog-hunt': (msg) => msg.on === true && this.sendHuntKey(),
    'mirvane-png': (msg) => this.savePng(msg),
    'mirvane-toast': (msg) => {
      const text = stringField(msg.msg);
      if (text !== '') this.log.debug(this.tag, text);
    },
    'mirvane-open-pod': () => this.mode === 'main' && this.app.store.actions.openRecolector(),
    'mirvane-open-pin': () => this.mode === 'main' && this.app.store.actions.openOrlet(),
    'mirvane-close-me': async (msg) => {
      if (this.mode === 'main') return;
      const a = this.app.store.actions;
      await this.saves.flush();
      if (this.mode === 'pin') return a.closeOrlet();
      if (msg.pal === true) await a.ensurePaletteOpen();
      return a.closeRecolector();
    },
    'mirvane-lupa': async (msg) => {
      if (!this.modeInfo.magnifier) return;
      const outcome = await runMagnifier(this.client, this.label, msg.on === true, Boolean(msg.once));
      if (!outcome.started && 'error' in outcome) {
        this.log.warn(`${this.tag} lupa_start falló → fallback de la rueda manual:`, outcome.error);
        this.page.post({ type: 'mirvane-lupa-fallback' });
      }
    },
  };

  // ---- showing and fitting the window ----
  // Back at its saved place, the window may lie over a dock that grew or moved since: it goes
  // beside the dock instead, as it is shown (the start-up restore makes the window only once the
  // dock has its own place and size; the dock's own placements look again later).
  private async showOnce(): Promise<void> {
    if (this.shown) return;
    this.shown = true;
    if (this.showTimer !== undefined) clearTimeout(this.showTimer);
    await this.app.windows.keepOffDock().catch(() => false);
    await this.client.shell.windows.show().catch(() => {});
  }

  private requestSize(msg: FromPage<PaletteToHost, 'mirvane-size'>): void {
    const w = roundHalfUp(numberField(msg.w, 0));
    const h = roundHalfUp(numberField(msg.h, 0));
    if (w === 0 || h === 0) return;
    const size = { w, h: h + this.modeInfo.addedHeight };
    const now = Date.now();
    if (this.lastResize === undefined || now - this.lastResize >= RESIZE_EVERY_MS) {
      void this.fit(size.w, size.h);
      return;
    }
    this.waitingSize = size;
    if (this.sizeTimer !== undefined) return;
    this.sizeTimer = setTimeout(() => {
      this.sizeTimer = undefined;
      const next = this.waitingSize;
      this.waitingSize = undefined;
      if (next) void this.fit(next.w, next.h);
    }, this.lastResize + RESIZE_EVERY_MS + RESIZE_TRAIL_MS - now);
  }

  private async fit(width: number, wanted: number): Promise<void> {
    const win = this.client.shell.windows;
    let height = wanted;
    try {
      const pos = await win.outerPosition();
      const m = monitorHolding(await win.availableMonitors(), pos);
      if (m) {
        const raw = await win.scaleFactor().catch(() => 1);
        const s = raw > 0 ? raw : 1;
        const monitorWidth = m.size.width / s;
        const dock = await this.app.windows.dockRect();
        const fromTop = (pos.y - m.position.y) / s;
        height = Math.min(height, roundHalfUp(m.size.height / s - fromTop - 10));
        // Nor over the dock below it.
        const overDock = bottomAboveDock({ x: pos.x / s, y: pos.y / s, w: width }, dock, Infinity);
        height = Math.min(height, Math.floor(overDock - pos.y / s));
        if (width > monitorWidth - 20) return;
      }
    } catch {
      // Without a monitor the limits do not apply.
    }
    height = Math.max(height, this.modeInfo.minHeight);
    try {
      const [inner, raw] = await Promise.all([win.innerSize(), win.scaleFactor()]);
      const s = raw > 0 ? raw : 1;
      const iw = roundHalfUp(inner.width / s);
      const ih = roundHalfUp(inner.height / s);
      if (Math.abs(width - iw) < 2 && Math.abs(height - ih) < 2) {
        await this.showOnce();
        return;
      }
      this.lastResize = Date.now();
      await win.setSize({ width, height });
      await this.showOnce();
    } catch {
      // A failed fit is left for the next request.
    }
  }

  private async dragAndSave(): Promise<void> {
    const info = this.modeInfo;
    try {
      await this.client.shell.windows.startDragging();
      const position = await this.app.windows.positionOf();
      this.app.store.actions[info.setPosition](position);
      await this.app.store.actions[info.save]();
    } catch (e) {
      this.log.warn(`${this.tag} drag save error:`, e);
    }
  }

  // ---- the hunt key, the PNG, the notices ----
  private async sendHuntKey(): Promise<void> {
    try {
      const settings = await this.client.commands.load_config();
      const key = typeof settings.paletteHuntKey === 'string' ? settings.paletteHuntKey.trim() : '';
      const lang = settings.language === 'es' || settings.language === 'ja' ? settings.language : 'en';
      if (key === '') {
        this.showNotice(textFor(lang, 'sistema.huntKeyMissing'));
        return;
      }
      // The calling window is the one hidden and shown again when the key cannot be handed over
      // directly: the window that asked, not always the palette.
      const reply = await this.client.commands.do_simulate_keys({ keys: huntKeyParts(key), windowLabel: this.label });
      if (reply !== 'ok') this.showNotice(textFor(lang, 'sistema.huntKeyInvalid').replace('{key}', key));
    } catch (e) {
      this.log.warn(`${this.tag} imán falló:`, e);
    }
  }

  private async savePng(msg: FromPage<PaletteToHost, 'mirvane-png'>): Promise<void> {
    const dataUrl = stringField(msg.dataUrl);
    if (dataUrl === '') return;
    const name = stringField(msg.name) || 'paleta.png';
    try {
      if (await this.client.commands.save_palette_png({ dataUrl, name })) this.info(`${this.tag} PNG guardado`);
    } catch (e) {
      this.log.warn(`${this.tag} save_palette_png error:`, e);
    }
  }

  private showNotice(text: string): void {
    this.noticeText = text;
    if (this.noticeTimer !== undefined) clearTimeout(this.noticeTimer);
    this.noticeTimer = setTimeout(() => {
      this.noticeTimer = undefined;
      this.noticeText = null;
      this.emitNotice();
    }, NOTICE_MS);
    this.emitNotice();
  }

  private emitNotice(): void {
    for (const fn of [...this.noticeSubscribers]) fn();
  }
}
