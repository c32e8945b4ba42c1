// The frame every dock button kind shares: a column with the scale wrapper, which carries the
// dock's size as --btn-scale, and the name under the button when names are shown.
import type { ComponentChildren } from 'preact';
import { useStoreValue } from '../shared/store/useStore';

export function ButtonFrame({ name, children }: { name: string; children: ComponentChildren }) {
  const size = useStoreValue((s) => s.size);
  const showNames = useStoreValue((s) => s.showNames);
  const textSize = useStoreValue((s) => s.textSize);
  return (
    <div class="button-outer-wrapper">
      <div class="button-scale-wrapper" style={{ '--btn-scale': String(size) }}>
        {children}
      </div>
      {showNames && (
        <span class={`label ${textSize}`} title={name}>
          {name}
        </span>
      )}
    </div>
  );
}
