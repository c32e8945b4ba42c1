import { defineConfig } from 'vitest/config';
import preact from '@preact/preset-vite';

// Served from the shell's own origin at its root, so asset URLs stay absolute ("/assets/...").
// The output folder is given on the command line by the CMake build (it lives in the build tree).
export default defineConfig({
  base: '/',
  plugins: [preact()],
  build: {
    emptyOutDir: true,
  },
  test: {
    environment: 'node',
    include: ['src/**/*.test.ts'],
  },
});
