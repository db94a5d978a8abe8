import { defineConfig, type Plugin } from 'vite';
import { fileURLToPath } from 'node:url';

// React and the router are split off so the entry document preloads them beside the shell.
// The kit (antd) has no group: each component goes with the pages that import it, so the login
// page loads only the few it shows and not the whole kit. Nor has echarts: lib/charts loads its
// drawing half and each chart kind on demand, and a group would pull every kind into one chunk.
const vendorGroups = [
  { name: 'vendor-react-dom', test: /node_modules[\\/](react-dom|scheduler)[\\/]/, priority: 40 },
  { name: 'vendor-router', test: /node_modules[\\/](react-router|react-router-dom|cookie|set-cookie-parser)[\\/]/, priority: 30 },
];

// The login page is the first page of nearly every desktop start (the window opens at "/"), and
// lazy like every page: its chunk and the kit components it imports are only asked for once the
// shell has run. Fetching them beside the shell saves that wait at the start; any other path (a
// phone's under /m, a desktop page reloaded with its session) never shows that page, and its
// first load would carry them for nothing. The entry document may hold no inline script, so a
// small script of its own, loaded async, adds the preloads on "/" and "/login" only.
const FIRST_PAGES = ['src/pages/login/index.tsx'];

function preloadFirstPages(): Plugin {
  let script: string | null = null;
  return {
    name: 'preload-first-pages',
    apply: 'build',
    generateBundle: {
      order: 'pre',
      handler(_options, bundle) {
        const chunks = Object.values(bundle).filter((c) => c.type === 'chunk');
        const byFile = new Map(chunks.map((c) => [c.fileName, c]));
        const entries = chunks.filter((c) => c.isEntry);
        // What the entry document loads already: the entries and their static imports.
        const linked = new Set<string>();
        const link = (file: string) => {
          if (linked.has(file)) return;
          linked.add(file);
          for (const dep of byFile.get(file)?.imports ?? []) link(dep);
        };
        for (const e of entries) link(e.fileName);
        const wanted: string[] = [];
        const visit = (file: string) => {
          if (linked.has(file) || wanted.includes(file)) return;
          wanted.push(file);
          for (const dep of byFile.get(file)?.imports ?? []) visit(dep);
        };
        for (const c of chunks) if (c.facadeModuleId && FIRST_PAGES.some((p) => c.facadeModuleId!.endsWith(p))) visit(c.fileName);
        if (wanted.length === 0) return;
        const source =
          `if(/^\\/(login\\/?)?$/.test(location.pathname))for(const f of ${JSON.stringify(wanted)}){` +
          `const l=document.createElement('link');l.rel='modulepreload';l.crossOrigin='';l.href='/'+f;document.head.appendChild(l)}\n`;
        const ref = this.emitFile({ type: 'asset', name: 'first-pages.js', source });
        script = this.getFileName(ref);
      },
    },
    transformIndexHtml: {
      order: 'post',
      handler(html) {
        if (!script) return html;
        return { html, tags: [{ tag: 'script', attrs: { async: true, src: `/${script}` }, injectTo: 'head' as const }] };
      },
    },
  };
}

// `vite build --mode e2e` is the browser suites' build: it holds the test hook and goes to
// dist-e2e. The shipped build (dist, packed into the program) never contains the hook.
export default defineConfig(({ mode }) => ({
  plugins: [preloadFirstPages()],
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
