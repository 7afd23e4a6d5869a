import { describe, expect, it } from 'vitest';

// The kit is the page's lowest layer: its files import each other and the
// libraries it wraps, never a folder above it.
const kitLibraries = [/^react(-dom)?(\/|$)/, /^lexical$/, /^@lexical\//, /^@radix-ui\//, /^lucide-react$/];

/** The imports of files (paths relative to the kit, "./x.ts") that leave the kit for anything but its libraries. */
function importsLeavingTheKit(files: Record<string, string>): string[] {
  const leaving: string[] = [];
  for (const [path, source] of Object.entries(files)) {
    for (const match of source.matchAll(/\bfrom\s*['"]([^'"]+)['"]|\bimport\s*\(?\s*['"]([^'"]+)['"]/g)) {
      const specifier = match[1] ?? match[2];
      const inside = specifier.startsWith('.')
        ? new URL(specifier, `file:///kit/${path.slice(2)}`).pathname.startsWith('/kit/')
        : kitLibraries.some((library) => library.test(specifier));
      if (!inside) leaving.push(`${path}: ${specifier}`);
    }
  }
  return leaving;
}

describe('the kit', () => {
  it('imports nothing from outside the kit but its libraries', () => {
    const sources = import.meta.glob<string>(['./**/*.{ts,tsx}', '!./**/*.test.{ts,tsx}'], {
      query: '?raw',
      import: 'default',
      eager: true,
    });
    expect(Object.keys(sources)).toContain('./richTextNodes.ts');
    expect(importsLeavingTheKit(sources)).toEqual([]);
  });

  it('tells an import from above the kit or of another library', () => {
    const files = {
      './A.tsx': [
        "import { X } from './B';",
        "import './kit.css';",
        "import {\n  ListNode,\n} from '@lexical/list';",
        "import { type Klass } from 'lexical';",
        "import { useState } from 'react';",
        "import { Node } from '../nodes/Node';",
        "export { helper } from '../editor/helper';",
        "const lazy = import('../notes/View');",
        "import { useVirtualizer } from '@tanstack/react-virtual';",
      ].join('\n'),
      './sub/C.ts': "import { A } from '../A';\nimport { D } from '../../D';",
    };
    expect(importsLeavingTheKit(files)).toEqual([
      './A.tsx: ../nodes/Node',
      './A.tsx: ../editor/helper',
      './A.tsx: ../notes/View',
      './A.tsx: @tanstack/react-virtual',
      './sub/C.ts: ../../D',
    ]);
  });
});
