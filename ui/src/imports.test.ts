// The shape of the front end's imports: no module reaches itself again through its imports, and
// each window kind's folder stands alone. A view folder imports only itself and `shared/`;
// `root/` is the kind table and the router, so it alone may import every view; `shared/` imports
// no view and not `root/`, but for `shared/testing/`, whose test wiring builds a window's store
// through the kind table as the program does. Type imports count like any other.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { dirname, join, relative, resolve } from 'node:path';
import { describe, expect, it } from 'vitest';

const VIEWS = ['dock', 'contextmenu', 'configurator', 'companion', 'notepad', 'cajon', 'palette'];

type Graph = Map<string, string[]>;

// The relative specifiers of a file's static imports and re-exports, side-effect imports included.
function specifiersOf(text: string): string[] {
  const found: string[] = [];
  const fromClause = /^[ \t]*(?:import|export)\s[^;'"]*?\bfrom\s*['"]([^'"]+)['"]/gm;
  const bare = /^[ \t]*import\s*['"]([^'"]+)['"]/gm;
  for (const re of [fromClause, bare]) for (const m of text.matchAll(re)) found.push(m[1]);
  return found.filter((s) => s.startsWith('.'));
}

// A specifier as the bundler finds it: the path with .ts or .tsx, else the folder's index.
function resolveFrom(file: string, specifier: string, files: Set<string>): string | undefined {
  const base = join(dirname(file), specifier);
  return [base, `${base}.ts`, `${base}.tsx`, join(base, 'index.ts'), join(base, 'index.tsx')].find((p) => files.has(p));
}

// Paths are relative to the source root, with forward slashes.
function importGraph(sources: Map<string, string>): Graph {
  const files = new Set(sources.keys());
  const graph: Graph = new Map();
  for (const [file, text] of sources) {
    const targets = specifiersOf(text).map((s) => resolveFrom(file, s, files));
    graph.set(file, targets.filter((t): t is string => t !== undefined));
  }
  return graph;
}

// One cycle for each import that closes one (none only when there is no cycle at all), as the
// files in import order with the first repeated at the end.
function cyclesOf(graph: Graph): string[][] {
  const cycles: string[][] = [];
  const state = new Map<string, 'open' | 'done'>();
  const path: string[] = [];
  const visit = (file: string) => {
    state.set(file, 'open');
    path.push(file);
    for (const next of graph.get(file) ?? []) {
      if (state.get(next) === 'open') cycles.push([...path.slice(path.indexOf(next)), next]);
      else if (!state.has(next)) visit(next);
    }
    path.pop();
    state.set(file, 'done');
  };
  for (const file of [...graph.keys()].sort()) if (!state.has(file)) visit(file);
  return cycles;
}

const areaOf = (file: string) => {
  const [top, second] = file.split('/');
  if (top === 'shared') return second === 'testing' ? 'shared/testing' : 'shared';
  return top;
};

// "from -> to" for each import the folder rules forbid.
function forbiddenImports(graph: Graph): string[] {
  const out: string[] = [];
  for (const [from, targets] of graph) {
    const source = areaOf(from);
    for (const to of targets) {
      const target = areaOf(to);
      if (source === target || target === 'shared' || target === 'shared/testing') continue;
      const allowed =
        (source === 'root' && VIEWS.includes(target)) ||
        (source === 'shared/testing' && target === 'root') ||
        (!VIEWS.includes(source) && source !== 'root' && !source.startsWith('shared'));
      if (!allowed) out.push(`${from} -> ${to}`);
    }
  }
  return out;
}

function readSources(root: string): Map<string, string> {
  const out = new Map<string, string>();
  const walk = (dir: string) => {
    for (const name of readdirSync(dir)) {
      const path = join(dir, name);
      if (statSync(path).isDirectory()) walk(path);
      else if (/\.tsx?$/.test(name)) out.set(relative(root, path).split('\\').join('/'), readFileSync(path, 'utf8'));
    }
  };
  walk(root);
  return out;
}

describe('the import checks', () => {
  const graph = importGraph(
    new Map([
      ['main.tsx', "import './styles/index.css';\nimport { RootView } from './root/RootView';"],
      ['root/RootView.tsx', "import { DockBarView } from '../dock/DockBarView';\nimport type { App } from '../shared/store';"],
      ['dock/DockBarView.tsx', "import {\n  a,\n  b,\n} from './bar';\nexport { c } from '../palette/c';"],
      ['dock/bar.ts', "import type { Logger } from '../shared/logger';\nimport { RootView } from '../root/RootView';"],
      ['palette/c.ts', "// import { x } from '../dock/bar';\nexport const c = 1;"],
      ['shared/store/index.ts', 'export const s = 1;'],
      ['shared/logger.ts', "import { k } from '../root/kinds';"],
      ['shared/testing/t.ts', "import { k } from '../../root/kinds';"],
      ['root/kinds.ts', "import { s } from '../shared/store';"],
    ]),
  );

  it('reads multi-line imports, re-exports and index files, and not comments', () => {
    expect(graph.get('dock/DockBarView.tsx')).toEqual(['dock/bar.ts', 'palette/c.ts']);
    expect(graph.get('root/RootView.tsx')).toEqual(['dock/DockBarView.tsx', 'shared/store/index.ts']);
    expect(graph.get('palette/c.ts')).toEqual([]);
  });

  it('finds a cycle and the imports across folders', () => {
    expect(cyclesOf(graph)).toEqual([['dock/DockBarView.tsx', 'dock/bar.ts', 'root/RootView.tsx', 'dock/DockBarView.tsx']]);
    expect(forbiddenImports(graph)).toEqual([
      'dock/DockBarView.tsx -> palette/c.ts',
      'dock/bar.ts -> root/RootView.tsx',
      'shared/logger.ts -> root/kinds.ts',
    ]);
  });
});

describe('the front end', () => {
  const graph = importGraph(readSources(resolve(__dirname)));

  it('has no import cycle', () => expect(cyclesOf(graph)).toEqual([]));

  it('keeps each window kind to its own folder and the shared one', () => expect(forbiddenImports(graph)).toEqual([]));
});
