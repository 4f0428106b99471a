// The demo's app built the way a team starts one today: Vite with Tailwind CSS 4 through its
// Vite plugin, every setting at its default but the names of the output files, which the demo
// backend embeds under fixed names, and the base it is served from.
import { fileURLToPath } from 'node:url';
import tailwindcss from '@tailwindcss/vite';
import { defineConfig } from 'vite';

export default defineConfig({
  root: fileURLToPath(new URL('.', import.meta.url)),
  base: '/app/',
  plugins: [tailwindcss()],
  build: {
    assetsDir: '',
    rollupOptions: {
      input: fileURLToPath(new URL('app.html', import.meta.url)),
      output: {
        entryFileNames: 'app.js',
        assetFileNames: '[name][extname]',
      },
    },
  },
});
