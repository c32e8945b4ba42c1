// The context menu's panel in window `contextmenu`. Its entries, the snapshot it draws from and
// showing itself come with the menu's own work; the window stays hidden until then.
export function ContextMenuView() {
  return <div class="ctx-menu-window" role="menu" />;
}
