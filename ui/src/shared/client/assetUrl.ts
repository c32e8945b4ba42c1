// Local file path -> address the webviews may load through the shell's local-file scheme.
// Each path segment is percent-encoded on its own and "/" is kept, so the scheme handler sees the
// path's own folders. Pure; never fails.

export const ASSET_ORIGIN = 'asset://localhost';

export function assetUrl(path: string): string {
  const encoded = path.split('/').map(encodeURIComponent).join('/');
  return ASSET_ORIGIN + (encoded.startsWith('/') ? '' : '/') + encoded;
}
