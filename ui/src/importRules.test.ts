// The folder rules of the web interface, read from the import lines of every source file:
// app -> pages -> features -> shell -> lib, downward only. A page never imports another page's
// folder nor a feature another feature's (what two of them share lives in shell/ or lib/), and
// no file's imports lead back to itself (a loop makes module start-up order, and
// with it the lazy pages, depend on luck).
import { describe, expect, it } from 'vitest';
import path from 'node:path';
import { readTree, withoutComments, type Sources } from './testing/sourceTree';

const IMPORT_LINE = /(?:^|[\n;])\s*(?:import|export)\s(?:[^'";]*?\sfrom\s*)?['"]([^'"]+)['"]|\bimport\(\s*['"]([^'"]+)['"]\s*\)/g;
const EXTENSIONS = ['.ts', '.tsx', '/index.ts', '/index.tsx'];

/** The files a file imports, static and lazy, as paths relative to ui/src. */
function importsOf(file: string, sources: Sources): string[] {
  const found: string[] = [];
  for (const m of withoutComments(sources.get(file)!).matchAll(IMPORT_LINE)) {
    const spec = m[1] ?? m[2];
    let base: string;
    if (spec.startsWith('@/')) base = spec.slice(2);
    else if (spec.startsWith('.')) base = path.posix.join(path.posix.dirname(file), spec);
    else continue; // a package
    if (/\.(css|svg|png|json)$/.test(spec)) continue; // an asset, not a module of ours
    const target = [base, ...EXTENSIONS.map((e) => base + e)].find((c) => sources.has(c));
    found.push(target ?? `${base} (not found)`);
  }
  return found;
}

/** The folder a file belongs to: "pages/customer", "pages/mobile/customer", "features/ai", "shell", ... */
function areaOf(file: string): string {
  const parts = file.split('/');
  if (parts.length === 1) return '';
  if (parts[0] === 'pages' && parts[1] === 'mobile' && parts.length > 3) return parts.slice(0, 3).join('/');
  if ((parts[0] === 'pages' || parts[0] === 'features') && parts.length > 2) return parts.slice(0, 2).join('/');
  return parts[0];
}

const top = (area: string) => area.split('/')[0];

/** Why `from` may not import `to`, or null when it may. */
function ruleBroken(from: string, to: string): string | null {
  const a = areaOf(from);
  const b = areaOf(to);
  if (a === b) return null;
  if (top(a) === 'pages' && top(b) === 'pages') return "a page imports another page's folder";
  if ((a === 'shell' || a === 'lib') && ['app', 'pages', 'features'].includes(top(b))) return `${a}/ imports ${top(b)}/`;
  if (a === 'lib' && b === 'shell') return 'lib/ imports shell/';
  if (top(a) === 'features' && (top(b) === 'app' || top(b) === 'pages')) return `features/ imports ${top(b)}/`;
  if (top(a) === 'features' && top(b) === 'features') return "a feature imports another feature's folder";
  return null;
}

/** Every import that breaks a folder rule or names no file, as "from -> to: why". */
function ruleViolations(sources: Sources): string[] {
  const out: string[] = [];
  for (const file of sources.keys())
    for (const target of importsOf(file, sources)) {
      const why = target.endsWith('(not found)') ? 'no such file' : ruleBroken(file, target);
      if (why) out.push(`${file} -> ${target}: ${why}`);
    }
  return out;
}

/** Every import loop: the files of each strongly connected part of the graph, in visiting order. */
function importLoops(sources: Sources): string[] {
  const edges = new Map([...sources.keys()].map((f) => [f, importsOf(f, sources).filter((t) => sources.has(t))]));
  const index = new Map<string, number>();
  const low = new Map<string, number>();
  const stack: string[] = [];
  const onStack = new Set<string>();
  const loops: string[] = [];
  const visit = (v: string) => {
    index.set(v, index.size);
    low.set(v, index.get(v)!);
    stack.push(v);
    onStack.add(v);
    for (const w of edges.get(v)!) {
      if (!index.has(w)) {
        visit(w);
        low.set(v, Math.min(low.get(v)!, low.get(w)!));
      } else if (onStack.has(w)) low.set(v, Math.min(low.get(v)!, index.get(w)!));
    }
    if (low.get(v) !== index.get(v)) return;
    const part: string[] = [];
    let w: string;
    do {
      w = stack.pop()!;
      onStack.delete(w);
      part.push(w);
    } while (w !== v);
    if (part.length > 1 || edges.get(v)!.includes(v)) loops.push(part.reverse().join(' -> '));
  };
  for (const f of edges.keys()) if (!index.has(f)) visit(f);
  return loops;
}

const tree = (files: Record<string, string>): Sources => new Map(Object.entries(files));

describe('the folder rules', () => {
  it.each([
    ['a phone page reaching into a desktop page', { 'pages/mobile/ai/index.tsx': "import { x } from '@/pages/ai/shared';", 'pages/ai/shared.tsx': '' }, "a page imports another page's folder"],
    ['a page reaching into a sibling by a relative path', { 'pages/mobile/dashboard/index.tsx': "import { a } from '../attendance/attendance';", 'pages/mobile/attendance/attendance.ts': '' }, "a page imports another page's folder"],
    ['a lazy import of another page', { 'pages/ai/index.tsx': "const P = lazy(() => import('@/pages/customer'));", 'pages/customer/index.tsx': '' }, "a page imports another page's folder"],
    ['the shell reading the app', { 'shell/moduleStore.ts': "import { PAGES, type X } from '@/app/pages';", 'app/pages.tsx': '' }, 'shell/ imports app/'],
    ['a type-only import from a page into lib', { 'lib/labels.test.ts': "import type {\n  A,\n} from '@/pages/settings/staff';", 'pages/settings/staff.ts': '' }, 'lib/ imports pages/'],
    ['lib calling a command through the shell', { 'lib/orderDetail.ts': "import { callCommand } from '@/shell/bridge';", 'shell/bridge.ts': '' }, 'lib/ imports shell/'],
    ['the shell importing a feature', { 'shell/x.ts': "export { y } from '../features/ai/y';", 'features/ai/y.ts': '' }, 'shell/ imports features/'],
    ['a feature importing another feature', { 'features/ai/cards.ts': "import { r } from '@/features/customer/records';", 'features/customer/records.ts': '' }, "a feature imports another feature's folder"],
    ['a feature reaching into a sibling by a relative path', { 'features/ai/cards.ts': "import type { R } from '../customer/records';", 'features/customer/records.ts': '' }, "a feature imports another feature's folder"],
    ['a feature importing a page', { 'features/ai/y.ts': "import '@/pages/ai';", 'pages/ai/index.tsx': '' }, 'features/ imports pages/'],
    ['an import of no file', { 'pages/ai/index.tsx': "import { z } from './gone';" }, 'no such file'],
  ])('refuses %s', (_name, files, why) => {
    const found = ruleViolations(tree(files));
    expect(found).toHaveLength(1);
    expect(found[0]).toContain(why);
  });

  it('lets pages use features, shell and lib, features use their own files, and ignores packages and comments', () => {
    const files = tree({
      'pages/ai/index.tsx': "import { a } from '@/features/ai/components';\nimport { v } from '@/features/customer/view';\nimport { b } from './parts';\nimport { Button } from 'antd';\n// import { c } from '@/pages/customer';",
      'pages/ai/parts.tsx': "import { s } from '@/shell/bridge';\nimport { l } from '../../lib/format';",
      'features/ai/components.tsx': "import { c } from './cards';\nimport { s } from '@/shell/bridge';\n// import { v } from '@/features/customer/view';",
      'features/ai/cards.ts': '',
      'features/customer/view.ts': '',
      'shell/bridge.ts': "import { l } from '@/lib/format';",
      'lib/format.ts': '',
      'pages/customer/index.tsx': '',
    });
    expect(ruleViolations(files)).toEqual([]);
    expect(importLoops(files)).toEqual([]);
  });

  it('finds a loop through a lazy import, and a file importing itself', () => {
    const loops = importLoops(
      tree({
        'app/pages.tsx': "const S = lazy(() => import('@/pages/settings'));",
        'pages/settings/index.tsx': "import { G } from '@/shell/guards';",
        'shell/guards.tsx': "import { useModuleStore } from './moduleStore';",
        'shell/moduleStore.ts': "import { PAGES } from '@/app/pages';",
        'shell/alone.ts': "export * from './alone';",
        'lib/out.ts': '',
      }),
    );
    expect(loops).toEqual(['app/pages.tsx -> pages/settings/index.tsx -> shell/guards.tsx -> shell/moduleStore.ts', 'shell/alone.ts']);
  });

  const real = () => readTree();

  it('holds in ui/src', () => {
    const sources = real();
    expect(sources.size).toBeGreaterThan(100);
    expect(ruleViolations(sources)).toEqual([]);
  });

  it('finds no import loop in ui/src', () => {
    expect(importLoops(real())).toEqual([]);
  });
});
