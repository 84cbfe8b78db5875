import { defineConfig } from 'vite';
import { svelte } from '@sveltejs/vite-plugin-svelte';
import { fileURLToPath } from 'node:url';

export default defineConfig({
  root: 'page',
  base: '/',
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
