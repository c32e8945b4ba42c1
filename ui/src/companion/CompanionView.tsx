// The companion's window: a transparent view whose top strip drags the window. The character's
// media come with the companion's own work.
export function CompanionView() {
  return (
    <div class="companion-view">
      <div class="companion-drag" data-mirvane-drag-region />
    </div>
  );
}
