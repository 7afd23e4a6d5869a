import { afterEach, describe, expect, it, vi } from 'vitest';
import { RowsParser, type Rows } from './answers';

interface Row {
  id: string;
  title: string;
  preview: string;
  participants: string[];
}

// Brackets, quotes and ids inside strings; escapes, halves of surrogate
// pairs on their own and a character beyond the Basic Multilingual Plane.
const rows: Row[] = Array.from({ length: 300 }, (_, i) => ({
  id: i === 7 ? 'quote " and \\ in an id' : i === 8 ? 'ünïcode-id' : `n${i}`,
  title: i % 3 === 0 ? '},{"id":"x' : i % 5 === 0 ? `\ud800x\udc00 \ud83d\n\u0001 ${i}` : `Note ${i}`,
  preview: `${'é'.repeat(i % 40)} \\ "quoted" },{ ] [ 𝄞`,
  participants: i % 2 === 0 ? [] : ['Ann', '{"id":"Bo'],
}));
const text = JSON.stringify(rows);
// More keys than the bytes that stand for keys, with blanks between tokens.
const manyKeys = JSON.stringify(
  Array.from({ length: 8 }, (_, i) => ({ id: `m${i}`, ...Object.fromEntries(Array.from({ length: 6 }, (_, k) => [`k${i * 6 + k}`, [k, true, null]])) })),
  null,
  2,
);
// As the shell writes it: every other character as a \u escape.
const ascii = text.replace(/[^\x20-\x7e]/g, (c) => `\\u${c.charCodeAt(0).toString(16).toUpperCase().padStart(4, '0')}`);

function parsed(whole: string, pieces: number): Rows<Row> {
  const parser = new RowsParser<Row>();
  const size = Math.ceil(whole.length / pieces);
  for (let at = 0; at < whole.length; at += size) {
    parser.add(whole.slice(at, at + size));
  }
  return parser.finish();
}

describe('RowsParser', () => {
  afterEach(() => {
    vi.restoreAllMocks();
  });

  it.each([
    ['no rows, whole', '[]', 1],
    ['one row, whole', JSON.stringify(rows.slice(0, 1)), 1],
    ['rows, whole', text, 1],
    ['rows, in pieces of one character', text, text.length],
    ['rows, in pieces of 7 characters', text, Math.ceil(text.length / 7)],
    ['rows, in pieces of 1,000 characters', text, Math.ceil(text.length / 1000)],
    ['rows in ASCII, in pieces of one character', ascii, ascii.length],
    ['rows in ASCII, in pieces of 1,000 characters', ascii, Math.ceil(ascii.length / 1000)],
    ['rows with blanks and many keys, in pieces of 5 characters', manyKeys, Math.ceil(manyKeys.length / 5)],
  ])('gives each row, read in any order, as one parse of the whole gives it: %s', (_name, whole, pieces) => {
    const expected = JSON.parse(whole) as Row[];
    const list = parsed(whole, pieces);
    expect(list.length).toBe(expected.length);
    for (let i = expected.length - 1; i >= 0; i -= 2) {
      expect(list.at(i)).toEqual(expected[i]);
    }
    for (let i = 0; i < expected.length; i++) {
      expect(list.idAt(i)).toBe(expected[i].id);
      expect(list.at(i)).toEqual(expected[i]);
    }
  });

  it('reads the ids without parsing the rows, and gives a row read again as the same object', () => {
    const list = parsed(ascii, 40);
    const parse = vi.spyOn(JSON, 'parse');
    const ids = Array.from({ length: list.length }, (_, i) => list.idAt(i));
    // Only the id written with escapes is parsed.
    expect(parse).toHaveBeenCalledTimes(1);
    expect(ids).toEqual(rows.map((row) => row.id));

    const first = list.at(150);
    expect(list.at(150)).toBe(first);
  });

  it('shows the first rows as the same objects the whole list gives', () => {
    const parser = new RowsParser<Row>();
    parser.add(text.slice(0, 2000));
    const soFar = parser.rowsSoFar();
    expect(soFar.length).toBeGreaterThan(0);
    const first = soFar.at(0);
    parser.add(text.slice(2000));
    const whole = parser.finish();
    expect(soFar.length).toBeLessThan(whole.length);
    expect(whole.at(0)).toBe(first);
    expect(() => soFar.at(soFar.length)).toThrow(RangeError);
  });

  it.each([
    ['in a row', 500],
    ['after a "]" inside a string', text.indexOf(' ] [', 1000) + 3],
    ['after a row\'s "}"', text.indexOf('},{"id":"n5"') + 1],
    ['before the last "]"', text.length - 1],
  ])('refuses a list that ends early: %s', (_name, end) => {
    const parser = new RowsParser<Row>();
    parser.add(text.slice(0, end));
    expect(() => parser.finish()).toThrow(SyntaxError);
  });

  it.each([
    ['a control character in a string', '[{"id":"a\u0001b"}]'],
    ['a control character between tokens', '[{"id":"a",\u0001"b":1}]'],
    ['an unknown escape', '[{"id":"a\\xb"}]'],
    ['text between rows', '[{"id":"a"} x]'],
  ])('refuses a text that is not a list of rows: %s', (_name, whole) => {
    const parser = new RowsParser<Row>();
    expect(() => parser.add(whole)).toThrow(SyntaxError);
  });
});
