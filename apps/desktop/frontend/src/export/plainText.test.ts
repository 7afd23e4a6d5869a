import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { describe, expect, it } from 'vitest';
import { extractPlainText } from './plainText';

// Bodies and their plain text, read by the backend's tests as well.
interface SharedCase {
  name: string;
  plainText: string;
  body: unknown;
}
const shared = JSON.parse(readFileSync(resolve(import.meta.dirname, '../../../testdata/body_plaintext.json'), 'utf8')) as {
  cases: SharedCase[];
};

describe('extractPlainText', () => {
  it.each(shared.cases.map((c) => [c.name, c] as const))('gives the shared plain text: %s', (_name, c) => {
    const stored = typeof c.body === 'string' ? c.body : JSON.stringify(c.body);
    expect(extractPlainText(stored)).toBe(c.plainText);
  });

  // Texts the editor never writes, where the page parts from the backend.
  it.each([
    ['JSON that is a number', ' 42 ', ''],
    ['a JSON array', '[{"root":{"text":"x"}}]', ''],
    ['JSON null', 'null', 'null'],
    ['a document whose root is null', '{"root":null}', ''],
    ['a node that is null', '{"root":{"children":[null]}}', '{"root":{"children":[null]}}'],
    ['a byte order mark around text', '\ufeffhello\ufeff', 'hello'],
  ])('gives the page\'s own answer for %s', (_name, stored, expected) => {
    expect(extractPlainText(stored)).toBe(expected);
  });
});
