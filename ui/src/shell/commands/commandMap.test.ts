// Every command name the web interface calls is in the typed command map, so that no call's
// arguments or answer go unchecked. A name counts as called when it is the first argument of
// callCommand or of a function whose first parameter is `command` (a page's own wrapper), or
// stands in such a parameter's type; it is mapped by commands.gen.ts or a family file. A family
// entry written exactly as its generated one is a copy that would drift from the rows. The
// records the native side writes are typed once, in records.gen.ts; a second declaration of one
// of their names elsewhere, or a type with exactly one record's members under another name,
// drifts from it unseen: a page takes the record or a Pick of it.
import ts from 'typescript';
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

const COMMANDS_GENERATED = 'shell/commands.gen.ts';

/** A family file of the map under shell/commands. */
const isFamilyFile = (file: string) => file.startsWith('shell/commands/') && !file.endsWith('.test.ts');

/** The names of the map: each `name: CommandSpec<` member of commands.gen.ts and of the family files. */
function mappedNames(sources: Sources): Set<string> {
  const names = new Set<string>();
  for (const [file, text] of sources)
    if (isFamilyFile(file) || file === COMMANDS_GENERATED) for (const m of withoutComments(text).matchAll(/^\s+([a-z][a-z0-9_]*)\s*:\s*CommandSpec</gm)) names.add(m[1]);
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

/** A source's syntax tree; .tsx files parse as TSX. */
const parsed = (file: string, text: string): ts.SourceFile =>
  ts.createSourceFile(file, text, ts.ScriptTarget.Latest, true, file.endsWith('.tsx') ? ts.ScriptKind.TSX : ts.ScriptKind.TS);

/**
 * The member names of an interface's or a type literal's own body, sorted and joined; none when
 * a member has no plain name (an index or call signature) or the body is empty: not a record.
 */
function memberKey(members: ts.NodeArray<ts.TypeElement>, source: ts.SourceFile): string | null {
  const names: string[] = [];
  for (const m of members) {
    if (!(ts.isPropertySignature(m) || ts.isMethodSignature(m)) || ts.isComputedPropertyName(m.name)) return null;
    names.push(ts.isIdentifier(m.name) || ts.isStringLiteral(m.name) ? m.name.text : m.name.getText(source));
  }
  return names.length > 0 ? names.sort().join(',') : null;
}

/** The generated records of two members or more by their member names; one name alone is no record's shape. */
function generatedMembers(sources: Sources): Map<string, string> {
  const byMembers = new Map<string, string>();
  const source = parsed(GENERATED, sources.get(GENERATED) ?? '');
  for (const s of source.statements) {
    if (!ts.isInterfaceDeclaration(s)) continue;
    const key = memberKey(s.members, source);
    if (key !== null && key.includes(',') && !byMembers.has(key)) byMembers.set(key, s.name.text);
  }
  return byMembers;
}

/** Types that share a record's names and not its meaning, with why. */
const SAME_BY_CHANCE: Record<string, string> = {
  'pages/ai/marketing/panels.ts: Chip = PermissionItem': "a marketing chip's key and label, not a permission",
};

/**
 * `file: Name = Record` for each interface or type literal outside records.gen.ts whose own
 * members are exactly a generated record's (optional or not, in any order); a literal without an
 * alias of its own is named by its line. An interface that extends another is left to the names.
 */
function sameMembersOf(sources: Sources): string[] {
  const records = generatedMembers(sources);
  const found: string[] = [];
  for (const [file, text] of sources) {
    // The generated command map's argument objects are the rows' readers, not records.
    if (file === GENERATED || file === COMMANDS_GENERATED) continue;
    const source = parsed(file, text);
    const visit = (node: ts.Node) => {
      let key: string | null = null;
      let name = '';
      if (ts.isInterfaceDeclaration(node) && !node.heritageClauses) {
        key = memberKey(node.members, source);
        name = node.name.text;
      } else if (ts.isTypeLiteralNode(node)) {
        key = memberKey(node.members, source);
        name = ts.isTypeAliasDeclaration(node.parent) ? node.parent.name.text : `{…} at line ${source.getLineAndCharacterOfPosition(node.getStart(source)).line + 1}`;
      }
      const record = key === null ? undefined : records.get(key);
      if (record !== undefined) found.push(`${file}: ${name} = ${record}`);
      ts.forEachChild(node, visit);
    };
    visit(source);
  }
  return found;
}

/** Each `name: CommandSpec<…>` member of a source's interfaces by name, with its type's text without whitespace. */
function specsOf(file: string, text: string): Map<string, string> {
  const source = parsed(file, text);
  const specs = new Map<string, string>();
  const visit = (node: ts.Node) => {
    if (ts.isPropertySignature(node) && ts.isIdentifier(node.name) && node.type && ts.isTypeReferenceNode(node.type) && node.type.typeName.getText(source) === 'CommandSpec')
      specs.set(node.name.text, node.type.getText(source).replace(/\s+/g, ''));
    ts.forEachChild(node, visit);
  };
  visit(source);
  return specs;
}

/** `file: name` for each family entry whose text, whitespace aside, is its generated entry's. */
function copiesOf(sources: Sources): string[] {
  const generated = specsOf(COMMANDS_GENERATED, sources.get(COMMANDS_GENERATED) ?? '');
  const copies: string[] = [];
  for (const [file, text] of sources) if (isFamilyFile(file)) for (const [name, spec] of specsOf(file, text)) if (generated.get(name) === spec) copies.push(`${file}: ${name}`);
  return copies;
}

/** `name (file)` for each called name the map lacks; the map's names are read once. */
function missing(sources: Sources): string[] {
  const mapped = mappedNames(sources);
  return [...calledNames(sources)].filter(([name]) => !mapped.has(name)).map(([name, file]) => `${name} (${file})`);
}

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

  it('counts a name of the generated map as mapped', () => {
    const sources = new Map([
      ['pages/a.tsx', "await callCommand('get_a');\nawait callCommand('get_b');\nawait callCommand('get_c');"],
      [COMMANDS_GENERATED, 'export interface GeneratedCommands {\n  get_a: CommandSpec<void, unknown>;\n  get_b: CommandSpec<{ id: string }, Enveloped<B>>;\n}'],
      ['shell/commands/x.ts', 'export interface X {\n  get_b: CommandSpec<{ id: string | number }, unknown>;\n}'],
    ]);
    expect(missing(sources)).toEqual(['get_c (pages/a.tsx)']);
  });

  it('lists every command name ui/src calls', () => {
    const sources = readTree();
    expect(calledNames(sources).size).toBeGreaterThan(100);
    expect(mappedNames(sources).size).toBeGreaterThan(150);
    expect(missing(sources)).toEqual([]);
  });

  it('finds a family entry written as its generated entry, however it is wrapped, not one that differs', () => {
    const sources = new Map([
      [
        COMMANDS_GENERATED,
        [
          'export interface GeneratedCommands {',
          '  get_a: CommandSpec<{ id: string }, Enveloped<A>>;',
          '  get_b: CommandSpec<{ id: string; page?: number | null }, Enveloped<Paged<B>>>;',
          '  get_c: CommandSpec<void, unknown>;',
          '  get_d: CommandSpec<{ id: string }, Enveloped<D>>;',
          '}',
        ].join('\n'),
      ],
      [
        'shell/commands/x.ts',
        [
          'export interface X {',
          // The same text on one line, and wrapped over three.
          '  get_a: CommandSpec<{ id: string }, Enveloped<A>>;',
          '  get_b: CommandSpec<\n    { id: string; page?: number | null },\n    Enveloped<Paged<B>>\n  >;',
          // Other arguments, another answer, a name the rows do not have.
          '  get_c: CommandSpec<Record<string, never>, unknown>;',
          '  get_d: CommandSpec<{ id: string }, D>;',
          '  get_e: CommandSpec<void, unknown>;',
          '}',
        ].join('\n'),
      ],
      // A test beside the family files is none of them.
      ['shell/commands/x.test.ts', 'interface T {\n  get_a: CommandSpec<{ id: string }, Enveloped<A>>;\n}'],
    ]);
    expect(copiesOf(sources)).toEqual(['shell/commands/x.ts: get_a', 'shell/commands/x.ts: get_b']);
  });

  it('keeps in the family files only entries that differ from the generated ones', () => {
    const sources = readTree();
    expect(specsOf(COMMANDS_GENERATED, sources.get(COMMANDS_GENERATED) ?? '').size).toBeGreaterThan(150);
    expect(copiesOf(sources)).toEqual([]);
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

  it("finds a type with exactly a generated record's members under another name, not a Pick, a part or a wider type", () => {
    const sources = new Map([
      [
        GENERATED,
        'export interface Line {\n  item_id: string;\n  quantity?: number | null;\n  notes?: string | null;\n}\n\nexport interface Totals {\n  total: number;\n  records: Line[];\n}\n\nexport interface Done {\n  success: boolean;\n}',
      ],
      // The same members in another order and with other optionality: still the record.
      ['features/a.ts', 'export interface SaleLine {\n  quantity: number;\n  item_id: string;\n  notes?: string;\n}\nexport type Sums = { records: unknown[]; total: number };'],
      ['pages/b.tsx', "export function send(items: { item_id: string; quantity: number; 'notes': string }[]) {\n  return <div>{items.length}</div>;\n}"],
      [
        'pages/c.ts',
        [
          "import type { Line } from '@/shell/records.gen';",
          "export type Shown = Pick<Line, 'item_id' | 'quantity'>;",
          'interface Part {\n  item_id: string;\n  quantity: number;\n}',
          'interface Wider {\n  item_id: string;\n  quantity: number;\n  notes: string;\n  price: number;\n}',
          'type Keyed = { item_id: string; quantity: number; notes: string; [k: string]: unknown };',
          'interface Grown extends Part {\n  notes: string;\n}',
          '// interface Commented { item_id: string; quantity: number; notes: string }',
          'type Answer = { success?: boolean } | null;',
        ].join('\n'),
      ],
    ]);
    expect(sameMembersOf(sources)).toEqual(['features/a.ts: SaleLine = Line', 'features/a.ts: Sums = Totals', 'pages/b.tsx: {…} at line 1 = Line']);
  });

  it("has no type with exactly a generated record's members outside records.gen.ts", () => {
    const found = sameMembersOf(readTree());
    expect(found.filter((f) => !(f in SAME_BY_CHANCE))).toEqual([]);
    // An entry whose type has gone, or changed, goes from the list too.
    expect(Object.keys(SAME_BY_CHANCE).filter((f) => !found.includes(f))).toEqual([]);
  });
});
