import { defineConfig } from 'vite';
import { fileURLToPath } from 'node:url';

// React and the router are split off so the entry document preloads them beside the shell;
// charts get a chunk of their own that only a page drawing one loads. The kit (antd) has no
// group: each component goes with the pages that import it, so the login page loads only the
// few it shows and not the whole kit.
const vendorGroups = [
  { name: 'vendor-react-dom', test: /node_modules[\\/](react-dom|scheduler)[\\/]/, priority: 40 },
  { name: 'vendor-router', test: /node_modules[\\/](react-router|react-router-dom|cookie|set-cookie-parser)[\\/]/, priority: 30 },
  { name: 'vendor-echarts', test: /node_modules[\\/](echarts|echarts-for-react|zrender|size-sensor|fast-deep-equal)[\\/]/, priority: 30 },
];

// `vite build --mode e2e` is the browser suites' build: it holds the test hook and goes to
// dist-e2e. The shipped build (dist, packed into the program) never contains the hook.
export default defineConfig(({ mode }) => ({
  define: { __E2E_HOOKS__: JSON.stringify(mode === 'e2e') },
  // Root-relative asset references: a reload at a deep path such as
  // /customer/123 must still find /assets/...
  base: '/',
  resolve: {
    alias: { '@': fileURLToPath(new URL('./src', import.meta.url)) },
  },
  build: {
    outDir: mode === 'e2e' ? 'dist-e2e' : 'dist',
    emptyOutDir: true,
    target: 'es2022',
    sourcemap: false,
    chunkSizeWarningLimit: 2000,
    rolldownOptions: {
      // The kit marks its files "use client" for server rendering, which this
      // single-page build has no use for.
      onwarn(warning, warn) {
        if (warning.code === 'MODULE_LEVEL_DIRECTIVE') return;
        warn(warning);
      },
      output: {
        codeSplitting: { groups: vendorGroups },
      },
    },
  },
  server: { port: 1420, strictPort: true },
}));
