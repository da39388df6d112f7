import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import tailwindcss from '@tailwindcss/vite';
import vue from '@vitejs/plugin-vue';
import type { Plugin } from 'vite';
import { defineConfig } from 'vitest/config';

// The launcher's logo is drawn once, in desktop/icons, for the window and the
// bundle alike; the built frontend carries the same files at its root.
const iconsDir = fileURLToPath(new URL('../desktop/icons/', import.meta.url));
const logoFiles = ['logo.svg', 'logo.png', 'logo.ico'];

function launcherLogo(): Plugin {
  return {
    name: 'launcher-logo',
    apply: 'build',
    buildStart() {
      for (const name of logoFiles) this.addWatchFile(iconsDir + name);
    },
    generateBundle() {
      for (const name of logoFiles) {
        this.emitFile({ type: 'asset', fileName: name, source: readFileSync(iconsDir + name) });
      }
    },
  };
}

export default defineConfig({
  plugins: [vue(), tailwindcss(), launcherLogo()],
  resolve: {
    alias: { '@': fileURLToPath(new URL('./src', import.meta.url)) },
  },
  // Development builds of the desktop program load the page from here.
  server: { host: '127.0.0.1', port: 1420, strictPort: true },
  build: {
    outDir: '../dist',
    emptyOutDir: true,
    assetsDir: 'assets',
  },
  test: {
    environment: 'happy-dom',
    include: ['src/**/*.test.ts'],
    setupFiles: ['src/test-support/setup.ts'],
    // A test waits on real timers and mounted pages; on a loaded two-core
    // machine the default five seconds are sometimes not enough.
    testTimeout: 30000,
  },
});
