import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { describe, expect, it } from 'vitest';
import { safeStyleDeclarations } from './safeStyle';

// Styles and what is kept of them, read by the backend's tests as well.
const shared = JSON.parse(readFileSync(resolve(import.meta.dirname, '../../../testdata/export_styles.json'), 'utf8')) as {
  styles: { style: string; kept: string }[];
};

describe('safeStyleDeclarations', () => {
  it.each(shared.styles.map((c) => [c.style, c.kept] as const))('keeps of %j what cannot load a resource', (style, kept) => {
    expect(safeStyleDeclarations(style)).toBe(kept);
  });
});
