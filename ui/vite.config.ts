import { defineConfig } from 'vitest/config';
import preact from '@preact/preset-vite';

// Served from the shell's own origin at its root, so asset URLs stay absolute ("/assets/...").
// The output folder is given on the command line by the CMake build (it lives in the build tree).
//
// Build settings (passed by ui/CMakeLists.txt as environment variables, read by
// src/shared/buildSettings.ts): the addresses of the remote documents and of the maker's pages.
// The defaults lie under the reserved .invalid domain, so no request leaves the machine until a
// packager sets them.
const SETTINGS: Record<string, string> = {
  MIRVANE_UPDATE_URL: 'https://updates.mirvane.invalid/update.json',
  MIRVANE_SUPPORT_URL: 'https://support.mirvane.invalid/support.json',
  MIRVANE_PRIVACY_URL: 'https://mirvane.invalid/privacy',
  MIRVANE_AFFILIATE_URL: 'https://mirvane.invalid/drawing-app',
  MIRVANE_CONTACT_EMAIL: 'hello@mirvane.invalid',
};

export default defineConfig({
  base: '/',
  define: Object.fromEntries(
    Object.entries(SETTINGS).map(([name, fallback]) => [
      `__${name}__`,
      JSON.stringify(process.env[name] || fallback),
    ]),
  ),
  plugins: [preact()],
  build: {
    emptyOutDir: true,
  },
  test: {
    environment: 'node',
    include: ['src/**/*.test.ts', 'src/**/*.test.tsx'],
  },
});
