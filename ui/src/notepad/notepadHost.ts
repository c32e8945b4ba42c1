// The notes host without its view: the notes window (`notepad`) and every pinned note
// (`stikka-...`) host the installed notes page through the page protocol. The host holds the
// notes document over its file (GuardedDocument: each change of the page is made on what the
// host holds, and written guarded by the file as last read, so no window's change is lost to
// another's or to a hand edit), passes every list of notes the page sends to the other notes
// windows at once ("stikka-notes-changed"), fits the notes window's height to the page, opens
// pinned-note windows with their cascade, and moves, sizes and animates a pinned note
// (`stik_tween_step`). Every notes host hears every write of the file ("notes-updated", after
// it) and reads the file again when its window comes to the front, so a hand edit reaches it; when
// the file is found changed (so, or by a refused write), the page is given the notes with its
// own waiting changes made on them ("mirvane-notes"); it keeps its own newer copy of each note,
// so a note being typed in is never set back. The notes a page deletes are remembered with the
// time of the copy deleted, and go to the other notes windows with the list: a copy of such a
// note that is not newer (the typing the deleting page had seen, still on its way to the file)
// never brings it back.
//
// Threads: the window's script thread. Failures are caught and logged with the "[Notepad]"
// texts; a failed window operation is left for the next message to try again, and changes whose
// write failed wait in the host and are tried again until they are written (SaveQueue). A notes
// file that cannot be read is never written: the page's changes wait, and once a read succeeds
// they are made on what the file holds. Before the window goes, however it goes, the page is
// asked for what it holds and what still waits is written; also when the host closes its own
// window and when its page goes away.

import type { Client } from '../shared/client';
import type { ActionsOf } from '../shared/store/store';
import type { App } from '../shared/store/useStore';
import type { Logger } from '../shared/logger';
import { bottomAboveDock, edgesOf, monitorHolding, roundHalfUp } from '../shared/windows/geometry';
import { pinnedNoteLabel, pinnedNoteRecord, pinnedNoteTitle } from '../shared/windows/records';
import { isNoPosition } from '../shared/store/state';
import { NOTES_CHANGED } from '../shared/client/commands';
import {
  FrameState, GuardedDocument, LANG, LOAD, PageHost, SaveQueue, THEME, confirmInShellBox, currentLook, dispatch, idField, numberField,
  pageAddress, pageLanguage, readSave, runMagnifier, sameJson, syncThemeAndLanguage, PageClosing, type DocumentKind, type FromPage,
  type PageHandlers, type PageLook,
} from '../shared/pagehost';
import { deletedBy, mergeNotes, normalNotes, type NotesDocument } from './document';
import {
  HEIGHT_ANIMATION_MS, HEIGHT_STEP_MS, TWEEN_STEP_MS, anchorOf, clampIntoMonitor, fitHeight, heightStep,
  roomBelow, stikSize, tweenEase, tweenProgress, tweenRect, within2, type Rect,
} from './geometry';
import type { NotesToHost, NotesToPage } from './pageMessages';
import type { notepadActions } from './notepadActions';

export type NotepadMode = 'notes' | 'stikka';

// The notes document as the host holds it over the file, with the notes deleted in the notes
// windows (id -> the time of the copy deleted) that no older copy brings back.
export function notesKind(deleted: ReadonlyMap<string, number>): DocumentKind<NotesDocument> {
  return { normal: normalNotes, merge: (b, m, t) => mergeNotes(b, m, t, deleted), same: sameJson };
}

export const SHOW_FALLBACK_MS = 2500;

interface Tween {
  to: Rect;
  maximised: boolean;
  timer: ReturnType<typeof setInterval>;
}

export class NotepadHost {
  readonly frame = new FrameState();
  readonly page: PageHost<NotesToPage, NotesToHost>;
  private readonly saves: SaveQueue;
  private readonly doc: GuardedDocument<NotesDocument>;
  private readonly deleted = new Map<string, number>();
  private readonly client: Client;
  private readonly label: string;
  // The theme and language the page was last given (or the address carries).
  private look: PageLook = { theme: 'dark', language: 'es' };
  private pageLoaded = false;
  private shown = false;
  private lastAtMax = false;
  private heightTimer: ReturnType<typeof setInterval> | undefined;
  private showTimer: ReturnType<typeof setTimeout> | undefined;
  // Pinned note.
  private lastMaximised: boolean | undefined;
  // Size requests are carried out one after the other, in the page's order: each reads the
  // window and the state the one before it left (a maximise sent right after the first size must
  // see that size's state, or its anchor and restore place are lost).
  private sizing: Promise<void> = Promise.resolve();
  private restore: { x: number; y: number } | undefined;
  private current: Rect | undefined;
  private tween: Tween | undefined;
  private lastAnchor = '';
  private readonly stops: Promise<() => void>[] = [];
  private readonly closeStep: PageClosing;
  private disposed = false;

  constructor(
    private readonly app: App<ActionsOf<readonly [typeof notepadActions]>>,
    private readonly log: Logger,
    readonly mode: NotepadMode,
    readonly noteId: string,
    messageWindow?: ConstructorParameters<typeof PageHost<NotesToPage, NotesToHost>>[0]['window'],
  ) {
    this.client = app.client;
    this.label = app.client.label() ?? '';
    this.saves = new SaveQueue(() => this.store());
    this.doc = new GuardedDocument<NotesDocument>({
      kind: notesKind(this.deleted),
      read: async () => (await this.client.commands.load_notes()) ?? null,
      write: async (data, base) => void (await this.client.commands.save_notes({ data, base })),
      changed: NOTES_CHANGED,
      show: (doc) => this.page.post({ type: 'mirvane-notes', notes: doc.notes }),
      log: (text, e) => this.log.warn(`[Notepad] save_notes ${text}:`, e),
    });
    this.page = new PageHost({
      window: messageWindow,
      onReady: () => void this.answerReady(),
      onMessage: (msg) => void dispatch(this.fromPage, msg),
      confirm: confirmInShellBox(this.client, log, '[Notepad]'),
    });
    this.closeStep = new PageClosing(this.page, () => this.flush(), this.saves);
  }

  get pinned(): boolean {
    return this.mode === 'stikka';
  }

  async start(): Promise<void> {
    const events = this.client.events;
    this.closeStep.register(this.client);
    this.stops.push(
      events.listen('config-updated', () => void this.syncTheme()),
      events.listen('mirvane-edit-note', (p) => {
        if (p && p.noteId !== undefined && p.noteId !== null) this.page.post({ type: 'mirvane-edit-note', noteId: p.noteId });
      }),
      events.listen('stikka-notes-changed', (p) => {
        if (!p || !Array.isArray(p.notes)) return;
        this.remember(p.gone);
        // The notes window skips its own saves; a pinned note takes them too.
        if (!this.pinned && p.origin === this.label) return;
        this.page.post({ type: 'mirvane-notes', notes: p.notes });
      }),
      events.listen('notes-updated', (doc) => this.doc.heard(doc)),
      events.listen('window-focus', (p) => {
        if (p?.focused === true) void this.doc.refresh();
        else if (p?.focused === false && this.pinned) this.page.post({ type: 'mirvane-blur' });
      }),
      events.listen('lupa-capture', (p) => this.page.post({ type: 'lupa-capture', hex: p?.hex })),
      events.listen('lupa-state', (p) => this.page.post({ type: 'lupa-state', on: p?.on })),
    );
    if (!this.pinned) this.showTimer = setTimeout(() => void this.showOnce(), SHOW_FALLBACK_MS);

    // Both at once: the page's frame waits for them, and the window for its page.
    const [path, settings] = await Promise.all([
      this.client.commands.get_notepad_asset().catch((e) => void this.log.error('[Notepad] asset error:', e)),
      this.client.commands.load_config().catch(() => null),
    ]);
    this.look = { theme: 'dark', language: pageLanguage(settings?.language) };
    if (this.disposed) return;
    if (path === undefined) {
      this.frame.set({ unavailable: true });
    } else {
      const address = pageAddress(path, { stik: this.pinned ? this.noteId : undefined, lang: this.look.language });
      this.page.load(address);
      this.frame.set({ address });
    }
    if (!this.pinned && settings && !isNoPosition(settings.notepadPosition)) {
      const { x, y } = settings.notepadPosition!;
      await this.client.shell.windows.setPosition({ x, y }).catch((e) => this.log.warn('[Notepad] position error:', e));
    }
    // A pinned note where the notes window cascaded it may lie over the dock: it goes beside the
    // dock instead (the notes window looks as it is shown).
    if (this.pinned) await this.keepOffDock();
  }

  // Back at its saved place, the window may lie over a dock that grew or moved since: it goes
  // beside the dock instead. Looked at as the window is shown: the start-up restore makes the
  // window only once the dock has its own place and size (the dock's own placements look again
  // later).
  private keepOffDock(): Promise<boolean> {
    return this.app.windows.keepOffDock().catch(() => false);
  }

  // The move handle: the same drag as "mirvane-dragwin".
  drag(): Promise<void> {
    return this.dragAndSave();
  }

  // The page goes away: what waits is written first.
  flush(): Promise<void> {
    return this.saves.flush();
  }

  dispose(): void {
    this.disposed = true;
    this.closeStep.dispose();
    this.page.dispose();
    this.saves.dispose();
    if (this.showTimer !== undefined) clearTimeout(this.showTimer);
    if (this.heightTimer !== undefined) clearInterval(this.heightTimer);
    this.stopTween();
    for (const stop of this.stops) stop.then((u) => u(), () => {});
  }

  // ---- the handshake's answer ----
  // Every ready (a page loaded again too) gets the theme and language the settings hold now.
  private async answerReady(): Promise<void> {
    const [notes, settings] = await Promise.all([
      this.doc.load((e) => this.log.warn('[Notepad] load_notes error:', e)),
      this.client.commands.load_config().catch(() => null),
    ]);
    this.look = currentLook(settings, this.look);
    this.page.post({ type: LOAD, data: notes ?? null });
    this.pageLoaded = true;
    this.page.post({ type: THEME, theme: this.look.theme });
    this.page.post({ type: LANG, lang: this.look.language });
  }

  // Rejects when the waiting changes were not written: the queue keeps them and tries again.
  private async store(): Promise<void> {
    try {
      await this.doc.write();
    } catch (e) {
      this.log.warn('[Notepad] save_notes error:', e);
      throw e;
    }
  }

  private async syncTheme(): Promise<void> {
    const settings = await syncThemeAndLanguage(() => this.client.commands.load_config(), (m) => this.page.post(m),
      (text, e) => this.log.warn(text, e), '[Notepad]');
    this.look = currentLook(settings, this.look);
  }

  // ---- page messages ----
  // A pinned note's sizes, drags and closes count only in a pinned note, the notes window's
  // height, drag and pin only in the notes window.
  private readonly fromPage: PageHandlers<NotesToHost> = {
    'mirvane-save': (msg) => this.save(msg),
    'stik-edit-note': async (msg) => {
      const noteId = idField(msg.noteId);
      if (noteId !== '') await this.client.events.emit('mirvane-edit-note', { noteId }).catch(() => {});
    },
    'mirvane-lupa': (msg) => this.magnifier(msg),
    'stik-size': (msg) => this.pinned && this.stikSize(msg),
    'stik-drag': () => this.pinned && this.stikDrag(),
    'stik-closed': () => this.pinned && this.closeOwn(),
    'stik-missing': () => this.pinned && this.closeOwn(),
    'mirvane-size': (msg) => !this.pinned && this.fitHeight(msg),
    'mirvane-dragwin': () => !this.pinned && this.dragAndSave(),
    'mirvane-stikka': (msg) => {
      const noteId = idField(msg.noteId);
      if (!this.pinned && noteId !== '') return this.pin(noteId);
    },
  };

  private save(msg: FromPage<NotesToHost, 'mirvane-save'>): void {
    const req = readSave(msg, true);
    if (!req) return;
    const gone = msg.base === undefined || msg.base === null ? new Map<string, number>() : deletedBy(normalNotes(msg.base), normalNotes(req.data));
    this.remember(Object.fromEntries(gone));
    if (this.doc.change(msg.base, req.data)) this.page.post({ type: 'mirvane-notes', notes: this.doc.current!.notes });
    this.saves.push(null, req.urgent);
    const notes = (req.data as { notes?: unknown } | null)?.notes;
    if (Array.isArray(notes)) {
      const event = gone.size > 0 ? { notes, origin: this.label, gone: Object.fromEntries(gone) } : { notes, origin: this.label };
      void this.client.events.emit('stikka-notes-changed', event).catch(() => {});
    }
  }

  // Notes deleted in a notes window: id -> the time of the copy deleted, the latest kept.
  private remember(gone: unknown): void {
    if (typeof gone !== 'object' || gone === null) return;
    for (const [id, at] of Object.entries(gone)) {
      if (typeof at === 'number' && Number.isFinite(at)) this.deleted.set(id, Math.max(at, this.deleted.get(id) ?? -Infinity));
    }
  }

  private async magnifier(msg: FromPage<NotesToHost, 'mirvane-lupa'>): Promise<void> {
    const outcome = await runMagnifier(this.client, this.label, msg.on !== false, Boolean(msg.once));
    if (!outcome.started && 'error' in outcome) {
      this.log.warn('[Notepad] lupa_start falló → fallback EyeDropper:', outcome.error);
      this.page.post({ type: 'mirvane-lupa-fallback' });
    }
  }

  private async closeOwn(): Promise<void> {
    await this.saves.flush();
    await this.client.shell.windows.close().catch(() => {});
  }

  // ---- the notes window ----
  private async showOnce(): Promise<void> {
    if (this.shown) return;
    this.shown = true;
    if (this.showTimer !== undefined) clearTimeout(this.showTimer);
    await this.keepOffDock();
    await this.client.shell.windows.show().catch(() => {});
  }

  private async fitHeight(msg: FromPage<NotesToHost, 'mirvane-size'>): Promise<void> {
    const h = numberField(msg.h, 0);
    if (!(h > 0)) return;
    const win = this.client.shell.windows;
    let fit;
    let innerWidth: number;
    let innerHeight: number;
    try {
      const [rawScale, pos, outer, inner, monitors, dock] = await Promise.all([
        win.scaleFactor(), win.outerPosition(), win.outerSize(), win.innerSize(), win.availableMonitors().catch(() => []),
        this.app.windows.dockRect(),
      ]);
      const s = rawScale > 0 ? rawScale : 1;
      innerWidth = inner.width / s;
      innerHeight = inner.height / s;
      const frameHeight = outer.height / s - innerHeight;
      const m = monitorHolding(monitors, pos);
      // Down to the monitor's bottom, or to the dock below the window: it never grows over it.
      const overDock = bottomAboveDock({ x: pos.x / s, y: pos.y / s, w: outer.width / s }, dock, Infinity);
      const room = m
        ? Math.min(roomBelow(m.position.y + m.size.height, s, pos.y / s, frameHeight), Math.floor(overDock - pos.y / s - frameHeight))
        : undefined;
      fit = fitHeight({ wanted: roundHalfUp(h), ink: msg.ink === true, innerHeight, room });
    } catch {
      return;
    }
    if ((!fit.atMax || !fit.change) && fit.atMax !== this.lastAtMax) {
      this.lastAtMax = fit.atMax;
      this.page.post({ type: 'mirvane-atmax', on: fit.atMax });
    }
    if (!this.shown) {
      if (fit.change) await win.setSize({ width: innerWidth, height: fit.target }).catch(() => {});
      if (this.pageLoaded) await this.showOnce();
      return;
    }
    if (!fit.change) return;
    if (this.heightTimer !== undefined) clearInterval(this.heightTimer);
    const start = innerHeight;
    const began = Date.now();
    const { target, atMax } = fit;
    const timer = setInterval(() => {
      const t = Math.min(1, (Date.now() - began) / HEIGHT_ANIMATION_MS);
      void win.setSize({ width: innerWidth, height: heightStep(start, target, t) }).catch(() => {});
      if (t >= 1) {
        clearInterval(timer);
        if (this.heightTimer === timer) this.heightTimer = undefined;
        if (atMax && this.lastAtMax !== true) {
          this.lastAtMax = true;
          this.page.post({ type: 'mirvane-atmax', on: true });
        }
      }
    }, HEIGHT_STEP_MS);
    this.heightTimer = timer;
  }

  private async dragAndSave(): Promise<void> {
    try {
      await this.client.shell.windows.startDragging();
      const position = await this.app.windows.positionOf();
      this.app.store.actions.setNotepadPosition(position);
      await this.app.store.actions.saveNotepadConfig();
    } catch (e) {
      this.log.warn('[Notepad] drag save error:', e);
    }
  }

  private async pin(noteId: string): Promise<void> {
    let title: string | undefined;
    try {
      const doc = (await this.client.commands.load_notes()) as { notes?: unknown } | null;
      const notes = Array.isArray(doc?.notes) ? doc.notes : [];
      const note = notes.find((n) => idField((n as { id?: unknown } | null)?.id) === noteId) as { title?: unknown } | undefined;
      if (!note) return;
      title = typeof note.title === 'string' ? note.title : undefined;
    } catch {
      // The notes cannot be read: pinned with the default title.
    }
    try {
      const label = pinnedNoteLabel(Date.now(), Math.random());
      const position = await this.app.windows.pinnedNotePosition();
      this.app.windows.create(pinnedNoteRecord(label, noteId, pinnedNoteTitle(title), position), '[Notepad] stikka error:');
    } catch (e) {
      this.log.error('[Notepad] stikka create error:', e);
    }
  }

  // ---- a pinned note ----
  private async stikDrag(): Promise<void> {
    if (this.lastMaximised) this.restore = undefined;
    this.stopTween();
    await this.client.shell.windows.startDragging().catch(() => {});
  }

  private stikSize(msg: FromPage<NotesToHost, 'stik-size'>): Promise<void> {
    const run = this.sizing.then(() => this.resize(msg));
    this.sizing = run.catch(() => {});
    return run;
  }

  private async resize(msg: FromPage<NotesToHost, 'stik-size'>): Promise<void> {
    const { w, h } = stikSize(numberField(msg.w, 0), numberField(msg.h, 0));
    const maximised = msg.max === true;
    const animateHeight = msg.hAnim === true;
    const previous = this.lastMaximised;
    const toggled = previous !== undefined && previous !== maximised;
    try {
      await this.placeNote(w, h, maximised, animateHeight, previous, toggled);
    } finally {
      this.lastMaximised = maximised;
    }
  }

  private async placeNote(w: number, h: number, maximised: boolean, animateHeight: boolean, previous: boolean | undefined, toggled: boolean) {
    const win = this.client.shell.windows;
    const pos = await win.outerPosition().catch(() => null);
    const size = await win.outerSize().catch(() => null);
    if (!pos) {
      await win.setSize({ width: w, height: h }).catch(() => {});
      return;
    }
    const monitors = await win.availableMonitors().catch(() => null);
    if (!monitors) return;
    const m = monitorHolding(monitors, pos);
    if (!m) {
      await win.setSize({ width: w, height: h }).catch(() => {});
      return;
    }
    const own = await win.scaleFactor().catch(() => 0);
    const scale = m.scaleFactor > 0 ? m.scaleFactor : own > 0 ? own : 1;
    const here = { x: pos.x / scale, y: pos.y / scale };
    let wanted = here;
    if (maximised && previous === false) {
      this.restore = this.tween ? { x: this.tween.to.x, y: this.tween.to.y } : here;
    } else if (!maximised && previous === true && this.restore) {
      wanted = this.restore;
    }
    const { x, y } = clampIntoMonitor(wanted.x, wanted.y, w, h, edgesOf(m, scale));
    const target: Rect = { x, y, w, h };
    const from: Rect = this.tween && this.current
      ? this.current
      : size ? { x: here.x, y: here.y, w: size.width / scale, h: size.height / scale } : { x: here.x, y: here.y, w, h };
    if (toggled) {
      const { ax, ay } = anchorOf(target, from);
      if (ax + ay !== this.lastAnchor) {
        this.lastAnchor = ax + ay;
        this.page.post({ type: 'mirvane-stikanchor', ax, ay });
      }
    }
    const t = this.tween;
    const sameTarget = !!t && within2(t.to.w, w) && within2(t.to.h, h) &&
      (t.maximised === maximised || (within2(t.to.x, x) && within2(t.to.y, y)));
    if (!maximised && !sameTarget) this.restore = { x, y };
    const horizontal = Math.abs(x - from.x) + Math.abs(w - from.w);
    const vertical = Math.abs(y - from.y) + Math.abs(h - from.h);
    if (toggled && (horizontal > 2 || (animateHeight && vertical > 2))) {
      this.current = from;
      this.startTween(target, maximised, animateHeight, scale);
    } else if (!sameTarget) {
      this.stopTween();
      this.current = target;
      if (x !== roundHalfUp(here.x) || y !== roundHalfUp(here.y)) await win.setPosition({ x, y }).catch(() => {});
      await win.setSize({ width: w, height: h }).catch(() => {});
    }
  }

  private startTween(to: Rect, maximised: boolean, animateHeight: boolean, scale: number): void {
    const t = this.tween;
    if (t && within2(t.to.x, to.x) && within2(t.to.y, to.y) && within2(t.to.w, to.w) && within2(t.to.h, to.h)) return;
    this.stopTween();
    const from = this.current ?? to;
    const vertical = animateHeight ? { y: from.y, h: from.h } : { y: to.y, h: to.h };
    const began = Date.now();
    const step = () => {
      const p = tweenProgress(Date.now() - began, maximised);
      const r = tweenRect(from, vertical, to, tweenEase(p, maximised));
      this.current = r;
      void this.client.commands
        .stik_tween_step({ x: roundHalfUp(r.x * scale), y: roundHalfUp(r.y * scale), w: roundHalfUp(r.w * scale), h: roundHalfUp(r.h * scale) })
        .catch(() => {});
      if (p >= 1 && this.tween === tween) this.stopTween();
    };
    const tween: Tween = { to, maximised, timer: setInterval(() => step(), TWEEN_STEP_MS) };
    this.tween = tween;
    step();
  }

  private stopTween(): void {
    if (this.tween) clearInterval(this.tween.timer);
    this.tween = undefined;
  }
}
