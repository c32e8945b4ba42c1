// The shell's own facilities as the views call them ("plugin:<facility>|<command>"), and the
// notices the shell sends about windows. The only place that spells a facility key;
// root/contract.test.ts checks that each key the permission set lets through has a row in the
// shell (src/shell/window_calls.cpp, facility_calls.cpp).
//
// Window calls take an optional `label` (the window they are about; default the calling window)
// and answer physical pixels. Calls outside the permission set are still made where the views
// make them: the shell rejects them with "Command <key> not allowed by ACL", which the caller
// logs or ignores as it does any failure.
//
// Failure: every call answers with a promise whose rejection is the shell's error text.

import type { Bridge } from './bridge';

export interface Point {
  x: number;
  y: number;
}

export interface Size {
  width: number;
  height: number;
}

// Physical pixels.
export interface Monitor {
  name: string;
  scaleFactor: number;
  position: Point;
  size: Size;
}

// The creation record of a webview window, in the keys of the shell's window configuration.
// Sizes and positions are logical pixels.
export interface WindowRecord {
  label: string;
  url: string;
  title?: string;
  width: number;
  height: number;
  x?: number;
  y?: number;
  center?: boolean;
  minWidth?: number;
  minHeight?: number;
  maxWidth?: number;
  maxHeight?: number;
  resizable?: boolean;
  maximizable?: boolean;
  // False: the window manager may not close it (its close button, Alt+F4); the views still can.
  closable?: boolean;
  focus?: boolean;
  focusable?: boolean;
  visible?: boolean;
  decorations?: boolean;
  transparent?: boolean;
  shadow?: boolean;
  alwaysOnTop?: boolean;
  skipTaskbar?: boolean;
  dragDropEnabled?: boolean;
}

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface OpenDialogOptions {
  title?: string;
  filters?: DialogFilter[];
  multiple?: boolean;
  directory?: boolean;
  defaultPath?: string;
}

export interface SaveDialogOptions {
  title?: string;
  filters?: DialogFilter[];
  defaultPath?: string;
}

export interface MessageOptions {
  message: string;
  title?: string;
  kind?: 'info' | 'warning' | 'error';
}

// A question with OK and Cancel, in the shell's confirmation box (the window's title when no
// title is given).
export interface ConfirmOptions {
  message: string;
  title?: string;
}

// Notices the shell emits to one window (the creator, or the window itself), and to every
// window when the monitors or the screen's size changed (the monitor calls then answer anew).
export interface ShellNotices {
  'monitors-changed': Record<string, never>;
  'window-created': { label: string };
  'window-create-failed': { label: string; error: string };
  'window-focus': { focused: boolean };
  'window-file-hover': Record<string, never>;
  'window-file-cancel': Record<string, never>;
  'window-file-drop': { paths: string[] };
  // To main: the window manager closed the window `label` and its page did not answer in time.
  'window-close-unanswered': { label: string };
}

type Target = { label?: string };

function target(label?: string): Target {
  return label === undefined ? {} : { label };
}

export function createShell(bridge: Bridge) {
  const call = <T>(key: string, args: Record<string, unknown> = {}) =>
    bridge.invoke(key, args) as Promise<T>;

  const windows = {
    // Labels of every window, in the shell's order.
    all: () => call<string[]>('plugin:window|get_all_windows'),
    show: (label?: string) => call<null>('plugin:window|show', target(label)),
    hide: (label?: string) => call<null>('plugin:window|hide', target(label)),
    close: (label?: string) => call<null>('plugin:window|close', target(label)),
    focus: (label?: string) => call<null>('plugin:window|set_focus', target(label)),
    // Refused by the permission set; kept for the dock's position restore, which logs it.
    center: (label?: string) => call<null>('plugin:window|center', target(label)),
    // Refused by the permission set; the drawer calls it around its file picker and ignores it.
    setAlwaysOnTop: (alwaysOnTop: boolean, label?: string) =>
      call<null>('plugin:window|set_always_on_top', { ...target(label), value: alwaysOnTop }),
    setPosition: (p: Point & { physical?: boolean }, label?: string) =>
      call<null>('plugin:window|set_position', { ...target(label), ...p }),
    setSize: (s: Size & { physical?: boolean }, label?: string) =>
      call<null>('plugin:window|set_size', { ...target(label), ...s }),
    outerPosition: (label?: string) => call<Point>('plugin:window|outer_position', target(label)),
    innerSize: (label?: string) => call<Size>('plugin:window|inner_size', target(label)),
    outerSize: (label?: string) => call<Size>('plugin:window|outer_size', target(label)),
    scaleFactor: (label?: string) => call<number>('plugin:window|scale_factor', target(label)),
    currentMonitor: (label?: string) =>
      call<Monitor | null>('plugin:window|current_monitor', target(label)),
    availableMonitors: () => call<Monitor[]>('plugin:window|available_monitors'),
    startDragging: (label?: string) => call<null>('plugin:window|start_dragging', target(label)),
    // The calling window's page has painted: the shell's start-up picture of it gives way.
    framePainted: () => call<null>('plugin:window|frame_painted'),
    // The calling window has settled: the shell keeps its picture for the next start (only the
    // dock's is kept). Resolves once it is stored.
    frameSettled: () => call<null>('plugin:window|frame_settled'),
    // Resolves once the shell took the record; the "window-created" notice follows to the caller.
    create: (record: WindowRecord) =>
      call<null>('plugin:webview|create_webview_window', { options: record }),
  };

  const dialog = {
    // A path, a list of paths (multiple), or null when cancelled.
    open: (o: OpenDialogOptions) => call<string | string[] | null>('plugin:dialog|open', { ...o }),
    save: (o: SaveDialogOptions) => call<string | null>('plugin:dialog|save', { ...o }),
    message: (o: MessageOptions) => call<null>('plugin:dialog|message', { ...o }),
    // True for OK; false for Cancel, a closed box, or a box that went with its page. Modal to
    // the calling window alone, unlike the page's own confirm(), which holds the web process
    // every window but the companion's shares until it is answered.
    confirm: (o: ConfirmOptions) => call<boolean>('plugin:dialog|message', { ...o, buttons: 'okCancel' }),
  };

  const autostart = {
    enable: () => call<null>('plugin:autostart|enable'),
    disable: () => call<null>('plugin:autostart|disable'),
    isEnabled: () => call<boolean>('plugin:autostart|is_enabled'),
  };

  return { windows, dialog, autostart };
}

export type Shell = ReturnType<typeof createShell>;
