// The drawer host, in window `cajon`: hosts the drawer page ("accesos") or the shutdown teaser
// ("apagado") through the page protocol, and does for the page what a page cannot: it loads the
// drawer document from the settings and writes the page's changes back, opens targets, shows the
// target and folder choosers, makes thumbnails, copies and pastes files, takes dropped files,
// puts shortcuts on the dock and takes them back, and fits the window to the page.
//
// Writes. The host's own settings writes (the page's saves, promote, return) run one after
// another through `writes`, each reading the settings afresh. A document the page saves waits
// 800 ms (`saves`) unless it asks for `immediate`; a write or read that must see the page's
// latest edit (promote, return, the folder chooser, copy) takes the waiting document into the
// queue first. After "config-updated" the disk document is sent back to the page only when it
// differs from the one the page holds, and never while a document waits or a write is queued:
// the disk is older than the page then, and sending it would revert the page's edit. The check
// runs again once the queue is idle. A write that failed is taken back: once the queue is idle
// the page gets the file's drawer, so it shows what the file holds. Settings that cannot be read leave the page with a drawer
// not built on the file: no page save is written until a read succeeds, and a read that finds the
// settings gives the page their drawer.
//
// Modes. The teaser shows no document: its host handles only its size, open, close and the
// Support request, and ignores everything else it might send (save, promote, return...).
//
// Threads: the window's script thread. Failures are caught and logged with "[Cajon]" texts; the
// page hears of them only through the answers the protocol names.

import type { sideWindowActions } from '../shared/actions/sideWindows';
import type { Client } from '../shared/client';
import type { ConfigDocument, ShortcutFolder } from '../shared/client/records';
import {
  FrameState,
  LANG,
  LOAD,
  PageHost,
  SaveQueue,
  THEME,
  UnreadGuard, PageClosing,
  confirmInShellBox,
  dispatch,
  idField,
  namesOf,
  numberField,
  pageAddress,
  pageLanguage,
  readSave,
  type MessageOf,
  type MessageTarget,
  type PageHandlers,
  type PageMessage,
} from '../shared/pagehost';
import type { ActionsOf, Store } from '../shared/store/store';
import { textFor, type TextKey } from '../shared/texts/lookup';
import type { Logger } from '../shared/logger';
import { HOST_SHOW_FALLBACK_MS } from '../shared/windows/useShowOnce';
import type { cajonActions } from './cajonActions';
import { drawerDocument, drawerSave, sameDrawerDocument, type CajonSave, type DrawerDocument } from './document';
import { TEASER_PAGE, type CajonToHost, type DrawerToPage } from './pageMessages';
import { PreviewQueue } from './previews';
import { DropTaker, copyShortcutTarget, pastedTargets, picked } from './targets';

export type CajonMode = 'accesos' | 'apagado';

export const CAJON_WIDTH = 500;
export const DROPPED_PATHS_GLOBAL = '__cajonDroppedPaths';

const TEASER_MESSAGES: ReadonlySet<string> = new Set(namesOf(TEASER_PAGE.toHost));

// The drawer window's store: the drawer's own actions and the side windows (the teaser opens
// the settings window).
export type CajonStore = Store<ActionsOf<readonly [typeof cajonActions, typeof sideWindowActions]>>;

export interface HostApp {
  client: Client;
  store: CajonStore;
}

export interface PickState {
  mode: 'new' | 'change';
  cid: string;
}

export interface GroupChoice {
  cid: string;
  folders: ShortcutFolder[];
  current: string;
}

// What the view draws besides the frame.
export interface CajonView {
  mode: CajonMode;
  pick: PickState | null;
  linkShown: boolean;
  linkText: string;
  group: GroupChoice | null;
  dropHint: boolean;
}

// The host's settings writes, one after another; `busy` while any is queued or running.
export class WriteQueue {
  private tail: Promise<void> = Promise.resolve();
  private count = 0;

  constructor(private readonly onIdle: () => void = () => {}) {}

  get busy(): boolean {
    return this.count > 0;
  }

  run<T>(job: () => Promise<T>): Promise<T | undefined> {
    this.count += 1;
    const done = this.tail.then(job).catch(() => undefined);
    this.tail = done.then(() => {
      this.count -= 1;
      if (this.count === 0) this.onIdle();
    });
    return done;
  }

  // Resolves once everything queued so far has run.
  idle(): Promise<void> {
    return this.tail;
  }
}

export class CajonHost {
  readonly page: PageHost<DrawerToPage, CajonToHost>;
  readonly frame = new FrameState();
  private view: CajonView;
  private readonly subscribers = new Set<() => void>();
  private readonly client: Client;
  private readonly store: CajonStore;
  private loaded = false;
  private pageDoc: DrawerDocument | null = null;
  // The drawer the page's next saved edit is made on: the last it was given, or the last of its
  // own queued for writing. Null while the page holds nothing of the file.
  private builtOn: CajonSave | null = null;
  private resendOwed = false;
  private dialogOpen = false;
  private disposed = false;
  private closing = false;
  private showTimer: ReturnType<typeof setTimeout> | undefined;
  private stops: Promise<() => void>[] = [];
  private readonly closeStep: PageClosing;
  private lastAtmax: boolean;
  private pageSize: { h: number; width: number | undefined } = { h: 0, width: undefined };
  private chooserHeight = 0;
  private unsubscribeStore: (() => void) | undefined;
  readonly writes: WriteQueue;
  readonly saves: SaveQueue;
  private readonly file: UnreadGuard<ConfigDocument>;
  readonly previews: PreviewQueue;
  private readonly drops: DropTaker;

  constructor(app: HostApp, private readonly log: Logger, mode: CajonMode, window?: MessageTarget) {
    this.client = app.client;
    this.store = app.store;
    this.view = { mode, pick: null, linkShown: false, linkText: '', group: null, dropHint: false };
    this.page = new PageHost({
      window,
      onReady: () => void this.answerReady(),
      onMessage: (m) => this.handle(m),
      confirm: confirmInShellBox(this.client, log, '[Cajon]'),
    });
    this.writes = new WriteQueue(() => void this.resendIfOwed());
    this.saves = new SaveQueue((doc) => this.queueSave(doc));
    this.closeStep = new PageClosing(this.page, () => this.flush(), this.saves);
    this.file = new UnreadGuard<ConfigDocument>({
      // A missing settings file reads as version 0: no drawer of the user's is there.
      read: async () => {
        const config = await this.client.commands.load_config();
        return config.version ? config : null;
      },
      give: (config) => {
        this.takeSettings(config);
        this.giveDocument(drawerDocument(config));
      },
      skipped: (e) => this.log.warn('[Cajon] save skipped, the settings cannot be read:', e),
    });
    this.previews = new PreviewQueue({
      getPreview: (path, px) => this.client.commands.get_preview({ path, px }),
      answer: (r) => this.post({ type: 'mirvane-preview-result', ...r }),
    });
    this.drops = new DropTaker(this.client, log, (m) => this.post(m));
    this.lastAtmax = this.store.get().cajonAtmax;
  }

  // ---- the view's side ----------------------------------------------------------------------
  get(): CajonView {
    return this.view;
  }

  subscribe(fn: () => void): () => void {
    this.subscribers.add(fn);
    return () => void this.subscribers.delete(fn);
  }

  private setView(patch: Partial<CajonView>): void {
    this.view = { ...this.view, ...patch };
    for (const fn of [...this.subscribers]) fn();
  }

  // ---- life -----------------------------------------------------------------------------------
  async start(): Promise<void> {
    const { events } = this.client;
    this.closeStep.register(this.client);
    this.stops.push(
      events.listen('cajon-mode', (p) => {
        if (p?.mode === 'apagado' || p?.mode === 'accesos') void this.setMode(p.mode);
      }),
      events.listen('configurator-closed', () => {
        if (this.view.mode === 'apagado') void this.closeWindow();
      }),
      events.listen('config-updated', () => void this.onConfigUpdated()),
      events.listen('window-focus', (p) => {
        if (p && p.focused === false && !this.dialogOpen) this.cancelChoosers();
      }),
    );
    const dnd = [
      events.listen('window-file-hover', () => this.view.mode === 'accesos' && this.setView({ dropHint: true })),
      events.listen('window-file-cancel', () => this.setView({ dropHint: false })),
      events.listen('window-file-drop', (p) => {
        this.setView({ dropHint: false });
        if (this.view.mode === 'accesos') void this.drops.take(p?.paths);
      }),
    ];
    this.stops.push(...dnd);
    Promise.all(dnd).catch((e) => this.log.warn('[Cajon] drag-drop setup error:', e));
    (globalThis as Record<string, unknown>)[DROPPED_PATHS_GLOBAL] = (paths: unknown) => this.drops.take(paths);
    this.unsubscribeStore = this.store.subscribe(() => {
      const on = this.store.get().cajonAtmax;
      if (on === this.lastAtmax) return;
      this.lastAtmax = on;
      this.post({ type: 'mirvane-atmax', on });
    });
    this.startShowTimer();
    await this.loadPage();
  }

  // Stores a waiting document and waits for every write: before the window closes, and when its
  // page goes away.
  async flush(): Promise<void> {
    const w = this.saves.takeWaiting();
    if (w) void this.queueSave(w.doc);
    await this.writes.idle();
  }

  dispose(): void {
    this.disposed = true;
    this.closeStep.dispose();
    this.page.dispose();
    this.saves.dispose();
    this.previews.dispose();
    if (this.showTimer !== undefined) clearTimeout(this.showTimer);
    for (const stop of this.stops) stop.then((u) => u(), () => {});
    this.stops = [];
    this.unsubscribeStore?.();
    const g = globalThis as Record<string, unknown>;
    if (typeof g[DROPPED_PATHS_GLOBAL] === 'function') delete g[DROPPED_PATHS_GLOBAL];
  }

  private startShowTimer(): void {
    if (this.showTimer !== undefined) clearTimeout(this.showTimer);
    this.showTimer = setTimeout(() => void this.store.actions.showCajonOnce(), HOST_SHOW_FALLBACK_MS);
  }

  private async loadPage(): Promise<void> {
    const mode = this.view.mode;
    try {
      const path = mode === 'apagado'
        ? await this.client.commands.get_apagado_asset()
        : await this.client.commands.get_cajon_asset();
      if (this.disposed || mode !== this.view.mode) return;
      const address = pageAddress(path);
      this.page.load(address);
      this.frame.set({ address, unavailable: false });
    } catch (e) {
      this.log.error('[Cajon] asset error:', e);
      if (mode === this.view.mode) this.frame.set({ address: null, unavailable: true });
    }
  }

  private async setMode(mode: CajonMode): Promise<void> {
    if (mode === this.view.mode) return;
    this.loaded = false;
    this.pageDoc = null;
    this.builtOn = null;
    this.cancelChoosers(false);
    this.setView({ mode, dropHint: false });
    // The old page's frame goes; the new one is handshaken on its own load event.
    this.page.load('about:blank');
    this.frame.set({ address: null, unavailable: false });
    this.startShowTimer();
    await this.loadPage();
  }

  private post(msg: MessageOf<DrawerToPage>): void {
    if (!this.disposed) this.page.post(msg);
  }

  // ---- the handshake's answer and later settings ------------------------------------------------
  // The window's store takes the settings too (on ready and on every announced change): the
  // host's own choosers then speak the language the page is sent.
  private async answerReady(): Promise<void> {
    try {
      const config = await this.client.commands.load_config();
      this.file.taken();
      this.takeSettings(config);
      this.giveDocument(drawerDocument(config));
      this.loaded = true;
      this.post({ type: THEME, light: config.theme === 'light' });
      this.post({ type: LANG, lang: pageLanguage(config.language) });
    } catch (e) {
      this.log.warn('[Cajon] load_config error:', e);
      this.file.missed();
      this.post({ type: LOAD, data: null });
      this.pageDoc = null;
      this.builtOn = null;
      this.loaded = true;
      this.post({ type: THEME, light: false });
      this.post({ type: LANG, lang: 'es' });
    }
  }

  private giveDocument(doc: DrawerDocument): void {
    this.post({ type: LOAD, data: doc });
    this.pageDoc = doc;
    this.builtOn = drawerSave(doc);
  }

  private async onConfigUpdated(): Promise<void> {
    let config;
    try {
      config = await this.client.commands.load_config();
    } catch {
      return;
    }
    this.takeSettings(config);
    this.post({ type: THEME, light: config.theme === 'light' });
    this.post({ type: LANG, lang: pageLanguage(config.language) });
    this.resend(drawerDocument(config));
  }

  private takeSettings(config: ConfigDocument): void {
    if (config.version) this.store.actions.hydrate(config);
  }

  private resend(doc: DrawerDocument): void {
    if (!this.page.ready) return;
    if (this.saves.hasWaiting || this.writes.busy) {
      this.resendOwed = true;
      return;
    }
    this.resendOwed = false;
    if (sameDrawerDocument(doc, this.pageDoc)) return;
    this.giveDocument(doc);
    this.file.taken();
  }

  // A re-send skipped for a waiting document or a queued write, done once both are gone (the
  // write's own "config-updated" may have come and gone while it was still queued).
  private async resendIfOwed(): Promise<void> {
    if (!this.resendOwed || this.saves.hasWaiting || this.disposed) return;
    try {
      const config = await this.client.commands.load_config();
      if (this.resendOwed) this.resend(drawerDocument(config));
    } catch {
      // a failed read posts nothing
    }
  }

  // ---- page messages ----------------------------------------------------------------------------
  private handle(msg: PageMessage): void {
    if (this.view.mode === 'apagado' && !TEASER_MESSAGES.has(msg.type)) return;
    dispatch(this.fromPage, msg);
  }

  private readonly fromPage: PageHandlers<CajonToHost> = {
    'mirvane-save': (msg) => {
      const save = readSave(msg, false);
      if (!save) return;
      this.pageDoc = save.data as DrawerDocument;
      this.saves.push(save.data, save.urgent);
    },
    'mirvane-size': (msg) => {
      const w = numberField(msg.w);
      this.pageSize = {
        h: numberField(msg.h),
        width: w > 0 ? w : this.view.mode === 'accesos' ? CAJON_WIDTH : undefined,
      };
      this.fit(this.loaded && msg.loaded === true);
    },
    'mirvane-open': (msg) => void this.open(typeof msg.target === 'string' ? msg.target : ''),
    'mirvane-close': () => void this.closeWindow(),
    'mirvane-apagado-teaser': () => void this.openSupportTab(),
    'mirvane-promote': (msg) => this.promote(idField(msg.id), typeof msg.kind === 'string' ? msg.kind : 'other', msg.name),
    'mirvane-return': (msg) => this.returnToDrawer(idField(msg.id)),
    'mirvane-pick': (msg) =>
      this.setView({
        pick: { mode: msg.mode === 'change' ? 'change' : 'new', cid: idField(msg.cid) },
        linkShown: false,
        linkText: '',
      }),
    'mirvane-pick-cancel': () => this.closeChoosers(),
    'mirvane-pick-group': (msg) => void this.showGroupChooser(idField(msg.cid)),
    'mirvane-preview': (msg) => this.previews.request(msg.cid, msg.path, msg.px),
    'mirvane-copy': (msg) => void this.copy(idField(msg.cid)),
    'mirvane-paste': () => void this.paste(),
  };

  // ---- the window's height ----------------------------------------------------------------------
  // The page's height, or the open chooser's when it needs more: a chooser is never cut off by a
  // window sized for a short list.
  private fit(canShow: boolean): void {
    const { h, width } = this.pageSize;
    if (!(h > 0)) return;
    void this.store.actions.growCajon(Math.max(h, this.chooserHeight), canShow, width);
  }

  // The height the chooser on show needs (0 once none is), from the view.
  chooserSize(height: number): void {
    const h = Math.ceil(height);
    if (h === this.chooserHeight) return;
    this.chooserHeight = h;
    this.fit(false);
  }

  // ---- settings writes --------------------------------------------------------------------------
  private queueSave(doc: unknown): Promise<void> {
    const save = drawerSave(doc);
    const base = this.builtOn;
    this.builtOn = save;
    // The store takes what was written (store.ts).
    return this.writes.run(async () => {
      if (await this.file.mayWrite()) this.unlessWritten(await this.store.actions.saveCajonConfig(save, base));
    }).then(() => undefined);
  }

  // A write that failed leaves the page showing an edit the file does not hold: once the queue
  // is idle the page is given the file's drawer again, as the store shows the file's settings.
  private unlessWritten(written: boolean): void {
    if (!written) this.resendOwed = true;
  }

  // The page's latest edit goes into the queue before what follows it.
  private afterPageEdits<T>(job: () => Promise<T>): Promise<T | undefined> {
    const w = this.saves.takeWaiting();
    if (w) void this.queueSave(w.doc);
    return this.writes.run(job);
  }

  private promote(id: string, kind: string, name: unknown): void {
    if (id === '') return;
    const label = name === undefined || name === null ? '' : String(name);
    void this.afterPageEdits(async () => this.unlessWritten(await this.store.actions.putShortcutOnDock({ id, kind, name: label })));
  }

  private returnToDrawer(id: string): void {
    if (id === '') return;
    void this.afterPageEdits(async () => this.unlessWritten(await this.store.actions.takeShortcutOffDock(id)));
  }

  // ---- opening and closing ----------------------------------------------------------------------
  private async openSupportTab(): Promise<void> {
    await this.store.actions.openConfigurator('apoyar');
  }

  private async open(target: string): Promise<void> {
    try {
      await this.client.commands.open_shortcut({ target });
    } catch (e) {
      this.log.warn('[Cajon] open_shortcut error:', e);
    }
    await this.closeWindow();
  }

  private async closeWindow(): Promise<void> {
    if (this.closing) return;
    this.closing = true;
    await this.flush();
    await this.store.actions.closeOwnWindow().catch(() => {});
  }

  // ---- the target chooser -------------------------------------------------------------------------
  private text(key: TextKey): string {
    return textFor(this.store.get().language, key);
  }

  async chooseFromDisk(what: 'folder' | 'file'): Promise<void> {
    const pending = this.view.pick;
    if (!pending || this.dialogOpen) return;
    const win = this.client.shell.windows;
    this.dialogOpen = true;
    try {
      // Refused by the permission set, and the refusal ignored: the drawer stays on top and the
      // shell keeps its dialogs above their window.
      await win.setAlwaysOnTop(false).catch(() => {});
      const chosen = await this.client.shell.dialog.open({
        title: this.text(what === 'folder' ? 'cajon.pickFolder' : 'cajon.pickFile'),
        directory: what === 'folder',
        multiple: what === 'file' && pending.mode === 'new',
      });
      await win.setAlwaysOnTop(true).catch(() => {});
      const paths = (Array.isArray(chosen) ? chosen : [chosen]).filter((p): p is string => typeof p === 'string' && p !== '');
      if (paths.length === 0) return;
      for (const p of paths) this.post(picked(pending.mode, pending.cid, p, what === 'folder'));
      this.closeChoosers();
    } catch (e) {
      this.log.warn('[Cajon] pick error:', e);
    } finally {
      this.dialogOpen = false;
    }
  }

  showLink(): void {
    if (this.view.pick) this.setView({ linkShown: true });
  }

  setLinkText(text: string): void {
    this.setView({ linkText: text });
  }

  submitLink(): void {
    const pending = this.view.pick;
    const text = this.view.linkText.trim();
    if (!pending || text === '') return;
    this.post(picked(pending.mode, pending.cid, text, false));
    this.closeChoosers();
  }

  // ---- the folder chooser -----------------------------------------------------------------------
  private async showGroupChooser(cid: string): Promise<void> {
    if (cid === '') return;
    await this.afterPageEdits(async () => {
      try {
        const config = await this.client.commands.load_config();
        const list = Array.isArray(config.shortcutFolders) ? config.shortcutFolders : [];
        const folders = list.map((f) => ({ id: String(f?.id ?? ''), name: String(f?.name ?? ''), color: String(f?.color ?? '') }));
        const entry = (Array.isArray(config.shortcuts) ? config.shortcuts : []).find((s) => String(s?.id) === cid);
        this.setView({ group: { cid, folders, current: entry ? String(entry.folderId ?? '') : '' } });
      } catch (e) {
        this.log.warn('[Cajon] pick-group error:', e);
      }
    });
  }

  chooseGroup(folderId: string): void {
    const group = this.view.group;
    if (!group) return;
    this.post({ type: 'mirvane-group-picked', cid: group.cid, folderId });
    this.setView({ group: null });
  }

  // ---- cancelling ---------------------------------------------------------------------------------
  // Both choosers and the link row close, without telling the page.
  private closeChoosers(): void {
    this.setView({ pick: null, group: null, linkShown: false, linkText: '' });
  }

  // The user left a chooser (backdrop, Escape, the window losing the focus): the page hears it.
  cancelChoosers(tell = true): void {
    this.closeChoosers();
    if (tell) this.post({ type: 'mirvane-pick-cancel' });
  }

  // Escape in the link field: the chooser closes and the page is not told.
  leaveLink(): void {
    this.closeChoosers();
  }

  // ---- the clipboard -----------------------------------------------------------------------------
  private async copy(cid: string): Promise<void> {
    const ok = await this.afterPageEdits(() => copyShortcutTarget(this.client, this.log, cid));
    this.post({ type: 'mirvane-copy-result', ok: ok === true });
  }

  private async paste(): Promise<void> {
    const targets = await pastedTargets(this.client, this.log);
    if (targets.length === 0) this.post({ type: 'mirvane-paste-empty' });
    for (const m of targets) this.post(m);
  }
}
