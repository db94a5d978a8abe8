/** True only in the browser suites' build (vite build --mode e2e). */
declare const __E2E_HOOKS__: boolean;
