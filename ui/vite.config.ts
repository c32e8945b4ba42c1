import { defineConfig } from 'vitest/config';
import preact from '@preact/preset-vite';

// Served from the shell's own origin at its root, so asset URLs stay absolute ("/assets/...").
// The output folder is given on the command line by the CMake build (it lives in the build tree).
// MIRVANE_UPDATE_URL (a build setting, passed by ui/CMakeLists.txt) is the update document's
// address; the default lies under the reserved .invalid domain, so no request leaves the machine.
const updateUrl = process.env.MIRVANE_UPDATE_URL || 'https://updates.mirvane.invalid/update.json';

export default defineConfig({
  base: '/',
  define: {
    __MIRVANE_UPDATE_URL__: JSON.stringify(updateUrl),
  },
  plugins: [preact()],
  build: {
    emptyOutDir: true,
  },
  test: {
    environment: 'node',
    include: ['src/**/*.test.ts', 'src/**/*.test.tsx'],
  },
});
