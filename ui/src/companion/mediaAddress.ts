// Addresses the companion's media elements can load. The web engine's media player cannot read
// the shell's local-file scheme (it fails with MEDIA_ERR_SRC_NOT_SUPPORTED), so a video is
// fetched through that scheme into memory and played from a blob address; pictures load from
// the scheme directly. A blob address is released once another one has replaced it.
import { useEffect, useState } from 'preact/hooks';
import { assetUrl } from '../shared/client/assetUrl';
import { isImage } from './assets';

// The scheme's address of a local path, with Windows-style separators turned into "/".
export const fileAddress = (path: string) => assetUrl(path.replace(/\\/g, '/'));

export interface Media {
  path: string;
  address: string;
}

// The media of `path` once its address is known; until then the previous one (so a switch
// shows no empty frame). null before the first, and for no path.
export function useMediaAddress(path: string | null, onError: (e: unknown) => void): Media | null {
  const [media, setMedia] = useState<(Media & { blob: boolean }) | null>(null);

  useEffect(() => {
    if (!path) {
      setMedia(null);
      return;
    }
    if (isImage(path)) {
      setMedia({ path, address: fileAddress(path), blob: false });
      return;
    }
    let wanted = true;
    fetch(fileAddress(path))
      .then((r) => {
        if (!r.ok) throw new Error(`HTTP ${r.status}`);
        return r.blob();
      })
      .then((blob) => {
        if (wanted) setMedia({ path, address: URL.createObjectURL(blob), blob: true });
      })
      .catch((e) => wanted && onError(e));
    return () => {
      wanted = false;
    };
  }, [path]);

  // Each blob address lives until the next media replaces it or the view goes.
  useEffect(() => {
    if (!media?.blob) return;
    const address = media.address;
    return () => URL.revokeObjectURL(address);
  }, [media]);

  return media;
}
