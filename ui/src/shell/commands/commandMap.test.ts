// Every command name the web interface calls is in the typed command map, so that no call's
// arguments or answer go unchecked. A name counts as called when it is the first argument of
// callCommand or of a function whose first parameter is `command` (a page's own wrapper), or
// stands in such a parameter's type. The records the native side writes are typed once, in
// records.gen.ts; a second declaration of one of their names elsewhere drifts from it unseen.
import { describe, expect, it } from 'vitest';
import { readTree, withoutComments, type Sources } from '@/testing/sourceTree';

const NAME = String.raw`['"]([a-z][a-z0-9_]*)['"]`;

/** The functions that take a command name first: `function f(command` and `const f = (command` / `async (command`. */
function wrappersOf(source: string): string[] {
  return [...source.matchAll(/(?:function\s+(\w+)\s*(?:<[^>]*>)?|(?:const|let)\s+(\w+)\s*=\s*(?:async\s*)?)\(\s*command\b/g)].map((m) => m[1] ?? m[2]);
}

/** Every command name the non-test sources call, with the first file calling it. */
function calledNames(sources: Sources): Map<string, string> {
  const code = [...sources].filter(([file]) => !/\.test\.tsx?$/.test(file)).map(([file, text]) => [file, withoutComments(text)] as const);
  const wrappers = new Set(code.flatMap(([, text]) => wrappersOf(text)));
  wrappers.add('callCommand');
  const call = new RegExp(String.raw`\b(\w+)\s*(?:<(?:[^<>]|<[^<>]*>)*>)?\(\s*` + NAME, 'g');
  const typed = /\bcommand\s*:\s*((?:['"][a-z][a-z0-9_]*['"]\s*\|?\s*)+)/g;
  const found = new Map<string, string>();
  for (const [file, text] of code) {
    for (const m of text.matchAll(call)) if (wrappers.has(m[1]) && !found.has(m[2])) found.set(m[2], file);
    for (const m of text.matchAll(typed)) for (const n of m[1].matchAll(new RegExp(NAME, 'g'))) if (!found.has(n[1])) found.set(n[1], file);
  }
  return found;
}

/** The names of the map: each `name: CommandSpec<` member of the family files under shell/commands. */
function mappedNames(sources: Sources): Set<string> {
  const names = new Set<string>();
  for (const [file, text] of sources)
    if (file.startsWith('shell/commands/') && !file.endsWith('.test.ts')) for (const m of withoutComments(text).matchAll(/^\s+([a-z][a-z0-9_]*)\s*:\s*CommandSpec</gm)) names.add(m[1]);
  return names;
}

const GENERATED = 'shell/records.gen.ts';

/** The interface names records.gen.ts declares. */
const generatedNames = (sources: Sources): Set<string> => new Set([...(sources.get(GENERATED) ?? '').matchAll(/^export interface (\w+)/gm)].map((m) => m[1]));

/** `file: Name` for each declaration (interface or type alias) of a generated name outside records.gen.ts. */
function twinsOf(sources: Sources): string[] {
  const names = generatedNames(sources);
  const declared = /^\s*(?:export\s+)?(?:declare\s+)?(?:interface|type)\s+(\w+)\s*(?=[={<]|extends\b)/gm;
  const twins: string[] = [];
  for (const [file, text] of sources) if (file !== GENERATED) for (const m of withoutComments(text).matchAll(declared)) if (names.has(m[1])) twins.push(`${file}: ${m[1]}`);
  return twins;
}

const missing = (sources: Sources) => [...calledNames(sources)].filter(([name]) => !mappedNames(sources).has(name)).map(([name, file]) => `${name} (${file})`);

describe('the typed command map', () => {
  it('finds calls through callCommand, its generic form, a wrapper and a typed parameter, not comments or tests', () => {
    const sources = new Map([
      ['pages/a.tsx', "await callCommand('get_a');\nconst n = await callCommand<number>(\n  'count_b', { x: 1 });\n// callCommand('in_comment');"],
      ['features/list.ts', "async function listOf(command: string) {}\nexport const x = () => listOf('get_c');\nconst go = (command: 'do_d' | 'do_e') => run(command);\nunrelated('not_a_command');"],
      ['pages/a.test.tsx', "callCommand('only_in_test');"],
      ['shell/commands/x.ts', 'export interface X {\n  get_a: CommandSpec<void, unknown>;\n  do_d: CommandSpec<void, unknown>;\n}'],
    ]);
    expect([...calledNames(sources).keys()].sort()).toEqual(['count_b', 'do_d', 'do_e', 'get_a', 'get_c']);
    expect(missing(sources)).toEqual(['count_b (pages/a.tsx)', 'get_c (features/list.ts)', 'do_e (features/list.ts)']);
  });

  it('lists every command name ui/src calls', () => {
    const sources = readTree();
    expect(calledNames(sources).size).toBeGreaterThan(100);
    expect(missing(sources)).toEqual([]);
  });
});

describe('the generated records', () => {
  it('finds a generated name declared again as an interface or a type, not an import, a comment or another name', () => {
    const sources = new Map([
      [GENERATED, 'export interface Order {\n  id: string;\n}\n\nexport interface Payment {\n  amount: number;\n}\n\nexport interface Tag {\n  name: string;\n}'],
      ['pages/a.ts', 'export interface Order {\n  id: string;\n}\ninterface OrderRow {\n  id: string;\n}'],
      ['pages/b.tsx', "import {\n  type Payment,\n  type Tag,\n} from '@/shell/records.gen';\n  type Payment = { amount: number };\n// interface Tag {}"],
      ['features/c.ts', 'export type Tag<T> = T;\ninterface Order extends Base {}'],
    ]);
    expect(twinsOf(sources)).toEqual(['pages/a.ts: Order', 'pages/b.tsx: Payment', 'features/c.ts: Tag', 'features/c.ts: Order']);
  });

  it('declares each generated record in records.gen.ts only', () => {
    const sources = readTree();
    expect(generatedNames(sources).size).toBeGreaterThan(50);
    expect(twinsOf(sources)).toEqual([]);
  });
});
