import { describe, expect, it } from 'vitest';
import { RowsParser } from './answers';

describe('RowsParser', () => {
  // Texts that look like a row boundary stay inside their strings.
  const rows = Array.from({ length: 300 }, (_, i) => ({
    id: `n${i}`,
    title: i % 3 === 0 ? '},{"id":"x' : `Note ${i}`,
    preview: `${'é'.repeat(i % 40)} \\ "quoted" },{ ] [`,
    participants: i % 2 === 0 ? [] : ['Ann', 'Bo'],
  }));
  const text = JSON.stringify(rows);

  it.each([
    ['no rows, whole', '[]', 1],
    ['one row, whole', JSON.stringify(rows.slice(0, 1)), 1],
    ['rows, whole', text, 1],
    ['rows, in pieces of one character', text, text.length],
    ['rows, in pieces of 7 characters', text, Math.ceil(text.length / 7)],
    ['rows, in pieces of 1,000 characters', text, Math.ceil(text.length / 1000)],
  ])('gives the same rows as one parse: %s', (_name, whole, pieces) => {
    const parser = new RowsParser();
    const size = Math.ceil(whole.length / pieces);
    for (let at = 0; at < whole.length; at += size) {
      parser.add(whole.slice(at, at + size));
    }
    expect(parser.finish()).toEqual(JSON.parse(whole));
  });

  it('refuses a list that ends early', () => {
    const parser = new RowsParser();
    parser.add(text.slice(0, 500));
    expect(() => parser.finish()).toThrow();
  });
});
