import { defineConfig } from 'vite';
import { svelte } from '@sveltejs/vite-plugin-svelte';
import { fileURLToPath } from 'node:url';
import { readFileSync } from 'node:fs';

// The project's one version number, as the host's build gets it.
const cmakeLists = readFileSync(fileURLToPath(new URL('./CMakeLists.txt', import.meta.url)), 'utf8');
const version = /project\(snipwell VERSION ([0-9.]+)/.exec(cmakeLists)?.[1];
if (!version) throw new Error('no version in CMakeLists.txt');

export default defineConfig({
  root: 'page',
  base: '/',
  define: { __SNIPWELL_VERSION__: JSON.stringify(version) },
  plugins: [svelte({ configFile: fileURLToPath(new URL('./svelte.config.js', import.meta.url)) })],
  build: {
    outDir: '../build/page',
    emptyOutDir: true,
    // The host serves every built file from its own table; one module graph keeps it small.
    assetsDir: 'assets',
    target: 'es2022',
  },
  test: {
    root: '.',
    include: ['page/**/*.test.ts'],
  },
});
