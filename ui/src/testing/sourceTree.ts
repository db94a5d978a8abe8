// The web interface's own sources as the rule tests read them: every .ts and .tsx file under
// ui/src by its path relative to it, and a source with its comments taken out.
import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';

export type Sources = ReadonlyMap<string, string>;

/** The source without its comments, so that an example in a comment counts for nothing. */
export const withoutComments = (source: string) => source.replace(/\/\*[\s\S]*?\*\//g, '').replace(/^\s*\/\/.*$/gm, '');

/** Every source file under `root` (ui/src unless given), keyed by its "/"-separated relative path. */
export function readTree(root = path.resolve(path.dirname(new URL(import.meta.url).pathname), '..')): Map<string, string> {
  const sources = new Map<string, string>();
  const walk = (dir: string) => {
    for (const e of readdirSync(dir, { withFileTypes: true })) {
      const full = path.join(dir, e.name);
      if (e.isDirectory()) walk(full);
      else if (/\.tsx?$/.test(e.name)) sources.set(path.relative(root, full).split(path.sep).join('/'), readFileSync(full, 'utf8'));
    }
  };
  walk(root);
  return sources;
}
