// Builds the overview benchmark's page on its own, next to (not inside) the tool's page build.
import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vite';
import { svelte } from '@sveltejs/vite-plugin-svelte';

export const harnessOutDir = fileURLToPath(new URL('../../build/overview-harness', import.meta.url));

export default defineConfig({
  root: fileURLToPath(new URL('.', import.meta.url)),
  base: '/',
  logLevel: 'warn',
  plugins: [svelte({ configFile: fileURLToPath(new URL('../../svelte.config.js', import.meta.url)) })],
  build: { outDir: harnessOutDir, emptyOutDir: true, target: 'es2022' },
});
