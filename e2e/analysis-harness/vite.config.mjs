// Builds the analysis harness page on its own, next to (not inside) the tool's page build.
import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vite';

export const harnessRoot = fileURLToPath(new URL('.', import.meta.url));
export const harnessOutDir = fileURLToPath(new URL('../../build/analysis-harness', import.meta.url));

export default defineConfig({
  root: harnessRoot,
  base: '/',
  logLevel: 'warn',
  build: { outDir: harnessOutDir, emptyOutDir: true, target: 'es2022' },
});
