// Bound calls whose answers are large (the note list of a big store runs to
// tens of megabytes): the answer waits in the shell until the page reads it,
// and one that is no longer wanted is dropped without being handed over or
// parsed.

import type { ListItem } from './bindingModels';
import type { MethodArgs } from './contract';

// Parsed rows kept for reading again; the rows in view are far fewer. The
// same row read twice is the same object, so what shows it need not render
// again.
const PARSED_ROWS_KEPT = 256;

const QUOTE = 0x22;
const BACKSLASH = 0x5c;
const LETTER_U = 0x75;
const COLON = 0x3a;
const COMMA = 0x2c;
const OPEN_BRACE = 0x7b;
// A key of a row is kept as one byte below a space, which JSON text holds
// nowhere else once the blanks between tokens are left out; the rows of a
// list repeat the same few keys.
const MOST_KEYS = 0x1f;
const KEY_BYTE = /[\x01-\x1f]/g;

const utf8 = new TextDecoder();

/** The rows of a list, each parsed only when it is read. */
export interface Rows<T> {
  readonly length: number;
  /** The row at index (0 <= index < length). */
  at(index: number): T;
  /** The id of the row at index, mostly without parsing the row. */
  idAt(index: number): string;
}

/**
 * Rows kept as their JSON text in UTF-8 with each key as one byte, each a
 * range of one block of bytes. A parsed row takes several times its text,
 * and the text as it comes (every character outside ASCII as a six-letter
 * escape) a third more than its UTF-8.
 */
class RowBytes<T extends { id: string }> {
  private readonly blocks: Uint8Array[] = [];
  // The index of each block's first row.
  private readonly firstRows: number[] = [];
  // Where each row starts in its block. In a block one comma parts two rows,
  // so a row ends one byte before the next one starts, or with its block.
  private starts = new Uint32Array(1024);
  private count = 0;
  private readonly parsed = new Map<number, T>();
  // The keys that bytes stand for: as written between their quotes, and as
  // JSON text with the colon.
  readonly keys: Uint8Array[] = [];
  private readonly keyTexts: string[] = [];
  // The byte that stands for the key "id", 0 until it is seen.
  private idByte = 0;

  get length(): number {
    return this.count;
  }

  /** The bytes of the rows pushed since the last block, the first of them starting at 0. */
  addBlock(bytes: Uint8Array, firstRow: number): void {
    this.blocks.push(bytes);
    this.firstRows.push(firstRow);
  }

  /** The byte for a new key, given as written between its quotes; 0 when there are too many keys. */
  addKey(key: Uint8Array): number {
    if (this.keys.length === MOST_KEYS) {
      return 0;
    }
    const text = utf8.decode(key);
    this.keys.push(key);
    this.keyTexts.push(`"${text}":`);
    if (text === 'id') {
      this.idByte = this.keys.length;
    }
    return this.keys.length;
  }

  push(start: number): void {
    if (this.count === this.starts.length) {
      const grown = new Uint32Array(this.count * 2);
      grown.set(this.starts);
      this.starts = grown;
    }
    this.starts[this.count] = start;
    this.count += 1;
  }

  at(index: number): T {
    let row = this.parsed.get(index);
    if (row !== undefined) {
      // The most recently read rows are kept longest.
      this.parsed.delete(index);
    } else {
      const text = utf8.decode(this.bytesOf(index));
      row = JSON.parse(text.replace(KEY_BYTE, (key) => this.keyTexts[key.charCodeAt(0) - 1])) as T;
      if (this.parsed.size >= PARSED_ROWS_KEPT) {
        this.parsed.delete(this.parsed.keys().next().value!);
      }
    }
    this.parsed.set(index, row);
    return row;
  }

  idAt(index: number): string {
    const bytes = this.bytesOf(index);
    // Mostly the writer puts a record's id first.
    if (this.idByte !== 0 && bytes[1] === this.idByte && bytes[2] === QUOTE) {
      const close = bytes.indexOf(QUOTE, 3);
      const id = bytes.subarray(3, close);
      // An id written with an escape is left to the parser.
      if (close >= 0 && !id.includes(BACKSLASH)) {
        return utf8.decode(id);
      }
    }
    return this.at(index).id;
  }

  private bytesOf(index: number): Uint8Array {
    // The last block that starts at or before the row.
    let low = 0;
    let high = this.firstRows.length - 1;
    while (low < high) {
      const middle = (low + high + 1) >> 1;
      if (this.firstRows[middle] <= index) {
        low = middle;
      } else {
        high = middle - 1;
      }
    }
    const block = this.blocks[low];
    const last = low + 1 < this.firstRows.length ? this.firstRows[low + 1] - 1 : this.count - 1;
    return block.subarray(this.starts[index], index < last ? this.starts[index + 1] - 1 : block.length);
  }
}

// The rows of a list up to a count; later rows of the same list do not change it.
class RowsView<T extends { id: string }> implements Rows<T> {
  constructor(
    private readonly rows: RowBytes<T>,
    readonly length: number,
  ) {}

  at(index: number): T {
    return this.rows.at(this.checked(index));
  }

  idAt(index: number): string {
    return this.rows.idAt(this.checked(index));
  }

  private checked(index: number): number {
    if (!Number.isInteger(index) || index < 0 || index >= this.length) {
      throw new RangeError(`no row ${index} of ${this.length}`);
    }
    return index;
  }
}

/** A list without rows. */
export function noRows<T extends { id: string }>(): Rows<T> {
  return new RowsView(new RowBytes<T>(), 0);
}

function hexDigit(c: number): number {
  if (c >= 0x30 && c <= 0x39) return c - 0x30;
  const lower = c | 0x20;
  if (lower >= 0x61 && lower <= 0x66) return lower - 0x61 + 10;
  throw new SyntaxError('bad escape in the list');
}

// The letter after a backslash, other than u.
function shortEscape(c: number): number {
  // " \ / b f n r t
  if (c === QUOTE || c === BACKSLASH || c === 0x2f || c === 0x62 || c === 0x66 || c === 0x6e || c === 0x72 || c === 0x74) {
    return c;
  }
  throw new SyntaxError('bad escape in the list');
}

function putEscape(out: Uint8Array, w: number, unit: number): number {
  out[w] = BACKSLASH;
  out[w + 1] = LETTER_U;
  for (let shift = 12, at = w + 2; shift >= 0; shift -= 4, at++) {
    const digit = (unit >> shift) & 0xf;
    out[at] = digit < 10 ? 0x30 + digit : 0x61 + digit - 10;
  }
  return w + 6;
}

function putUtf8(out: Uint8Array, w: number, point: number): number {
  if (point < 0x800) {
    out[w] = 0xc0 | (point >> 6);
    out[w + 1] = 0x80 | (point & 0x3f);
    return w + 2;
  }
  if (point < 0x10000) {
    out[w] = 0xe0 | (point >> 12);
    out[w + 1] = 0x80 | ((point >> 6) & 0x3f);
    out[w + 2] = 0x80 | (point & 0x3f);
    return w + 3;
  }
  out[w] = 0xf0 | (point >> 18);
  out[w + 1] = 0x80 | ((point >> 12) & 0x3f);
  out[w + 2] = 0x80 | ((point >> 6) & 0x3f);
  out[w + 3] = 0x80 | (point & 0x3f);
  return w + 4;
}

/**
 * Takes the JSON array of a list's rows as its text comes in pieces. It
 * writes the text out in UTF-8 (an escaped character outside ASCII as the
 * character itself, each key of a row as one byte, no blanks between
 * tokens) and finds where each row begins and ends by the brackets outside
 * strings, without parsing it; a row is parsed when it is read. The bytes
 * of a row not yet ended wait for the next piece, so no row spans two
 * blocks. The page handles input between two pieces.
 */
export class RowsParser<T extends { id: string }> {
  private readonly rows = new RowBytes<T>();
  // This piece's bytes, after those of the row that an earlier piece began.
  private out = new Uint8Array(1 << 16);
  private written = 0;
  // Where the row not yet ended begins in out; -1 outside a row.
  private rowStart = -1;
  // Brackets open outside strings: 1 inside the list, 2 inside a row.
  private depth = 0;
  private started = false;
  private inString = false;
  // 0, or 1 after a backslash in a string, 2 to 5 after that and "u" and
  // as many hex digits less 2.
  private escape = 0;
  private unit = 0;
  // Where a high surrogate was written (as its escape) in out, so that the
  // low one right after it makes the pair one character; -1 when none.
  private highAt = -1;
  // Right after a row's "{" or a comma between its fields: a string now is a key.
  private keyNext = false;
  // Where the string that may be a key opens in out, until what follows it
  // tells; -1 when none.
  private keyAt = -1;

  add(piece: string): void {
    let out = this.reserve(this.written + piece.length + 16);
    let w = this.written;
    let { rowStart, depth, started, inString, escape, unit, highAt, keyNext, keyAt } = this;
    const firstRow = this.rows.length;
    let blockStart = -1;
    let blockEnd = -1;
    const length = piece.length;
    for (let i = 0; i < length; i++) {
      let c = piece.charCodeAt(i);
      if (inString) {
        if (escape === 0) {
          // Most of the text: plain characters inside a string.
          while (c !== QUOTE && c !== BACKSLASH && c < 0x80 && c >= 0x20) {
            out[w++] = c;
            if (++i === length) {
              break;
            }
            c = piece.charCodeAt(i);
          }
          if (i === length) {
            break;
          }
        }
        let code = c;
        if (escape > 0) {
          // An escape that the last piece cut.
          if (escape === 1 && c !== LETTER_U) {
            out[w++] = BACKSLASH;
            out[w++] = shortEscape(c);
            escape = 0;
            continue;
          }
          unit = escape === 1 ? 0 : unit * 16 + hexDigit(c);
          if (++escape < 6) {
            continue;
          }
          escape = 0;
          code = unit;
        } else if (c === BACKSLASH) {
          if (i + 5 >= length) {
            escape = 1;
            continue;
          }
          const next = piece.charCodeAt(++i);
          if (next !== LETTER_U) {
            out[w++] = BACKSLASH;
            out[w++] = shortEscape(next);
            continue;
          }
          code =
            (hexDigit(piece.charCodeAt(i + 1)) << 12) |
            (hexDigit(piece.charCodeAt(i + 2)) << 8) |
            (hexDigit(piece.charCodeAt(i + 3)) << 4) |
            hexDigit(piece.charCodeAt(i + 4));
          i += 4;
        } else if (c < 0x20) {
          throw new SyntaxError('a control character in a string of the list');
        } else if (c < 0x80) {
          // The quote that ends the string.
          inString = false;
          out[w++] = c;
          continue;
        }
        if (code < 0x80) {
          // An escape kept as written: a control character or a quote needs it.
          w = putEscape(out, w, code);
          continue;
        }
        if (w + 8 > out.length) {
          out = this.reserve(w + 8, w);
        }
        if (code >= 0xd800 && code <= 0xdbff) {
          highAt = w;
          w = putEscape(out, w, code);
        } else if (code >= 0xdc00 && code <= 0xdfff) {
          if (highAt >= 0 && highAt + 6 === w) {
            const high = hexDigit(out[w - 4]) * 4096 + hexDigit(out[w - 3]) * 256 + hexDigit(out[w - 2]) * 16 + hexDigit(out[w - 1]);
            w = putUtf8(out, highAt, 0x10000 + ((high - 0xd800) << 10) + (code - 0xdc00));
            highAt = -1;
          } else {
            // A lone half stays an escape: UTF-8 cannot hold it.
            w = putEscape(out, w, code);
          }
        } else {
          w = putUtf8(out, w, code);
        }
        continue;
      }
      if (c === 0x20 || c === 0x0a || c === 0x0d || c === 0x09) {
        continue;
      }
      if (keyAt >= 0) {
        if (c === COLON) {
          const key = this.keyByte(out, keyAt + 1, w - 1);
          if (key !== 0) {
            w = keyAt;
            out[w++] = key;
            keyAt = -1;
            continue;
          }
        }
        keyAt = -1;
      }
      if (c === QUOTE) {
        if (depth === 2 && keyNext) {
          keyAt = w;
        }
        inString = true;
      } else if (c === OPEN_BRACE || c === 0x5b) {
        // { or [
        if (depth === 1 && c === OPEN_BRACE) {
          rowStart = w;
        } else if (depth === 0 ? started || c !== 0x5b : depth === 1) {
          throw new SyntaxError('not a list of rows');
        }
        started = true;
        depth += 1;
      } else if (c === 0x7d || c === 0x5d) {
        // } or ]
        depth -= 1;
        if (depth < 0 || (depth === 1 && c !== 0x7d) || (depth === 0 && c !== 0x5d)) {
          throw new SyntaxError('not a list of rows');
        }
        if (depth === 1) {
          if (blockStart < 0) {
            blockStart = rowStart;
          }
          blockEnd = w + 1;
          this.rows.push(rowStart - blockStart);
          rowStart = -1;
        }
      } else if (c < 0x20 || (depth <= 1 && (depth === 0 || c !== COMMA))) {
        // Between rows only commas; a byte below a space stands for a key.
        throw new SyntaxError('not a list of rows');
      }
      keyNext = depth === 2 && (c === COMMA || c === OPEN_BRACE);
      out[w++] = c;
    }
    if (blockStart >= 0) {
      this.rows.addBlock(out.slice(blockStart, blockEnd), firstRow);
    }
    // Only the row not yet ended is kept for the next piece.
    const keep = rowStart >= 0 ? rowStart : w;
    out.copyWithin(0, keep, w);
    this.written = w - keep;
    this.rowStart = rowStart >= 0 ? 0 : -1;
    this.highAt = highAt >= keep ? highAt - keep : -1;
    this.keyAt = keyAt >= keep ? keyAt - keep : -1;
    Object.assign(this, { depth, started, inString, escape, unit, keyNext });
  }

  // The byte that stands for the key written in out from from to to.
  private keyByte(out: Uint8Array, from: number, to: number): number {
    const keys = this.rows.keys;
    const length = to - from;
    search: for (let k = 0; k < keys.length; k++) {
      const key = keys[k];
      if (key.length !== length) {
        continue;
      }
      for (let j = 0; j < length; j++) {
        if (key[j] !== out[from + j]) {
          continue search;
        }
      }
      return k + 1;
    }
    return this.rows.addKey(out.slice(from, to));
  }

  get count(): number {
    return this.rows.length;
  }

  /** The rows found so far. */
  rowsSoFar(): Rows<T> {
    return new RowsView(this.rows, this.rows.length);
  }

  /** The rows, once the whole text has been added. */
  finish(): Rows<T> {
    if (!this.started || this.depth !== 0) {
      throw new SyntaxError('the list ended early');
    }
    return this.rowsSoFar();
  }

  // out with room for size bytes, the first kept of them kept.
  private reserve(size: number, kept = this.written): Uint8Array {
    if (size > this.out.length) {
      const grown = new Uint8Array(Math.max(size, this.out.length * 2));
      grown.set(this.out.subarray(0, kept));
      this.out = grown;
    }
    return this.out;
  }
}

export interface PendingList {
  /**
   * Hands the list over and parses it; once only. firstRows, when given,
   * receives the rows of the first piece as soon as they are parsed.
   */
  read: (firstRows?: (rows: Rows<ListItem>) => void) => Promise<Rows<ListItem>>;
  discard: () => void;
}

export async function requestNoteList(view: string, query: string): Promise<PendingList> {
  const args: MethodArgs<'ListNotes'> = [view, query];
  const answer = await window.quillmere.request('ListNotes', ...args);
  return {
    read: async (firstRows) => {
      const parser = new RowsParser<ListItem>();
      await answer.read((piece) => {
        const told = parser.count > 0;
        parser.add(piece);
        if (!told && parser.count > 0) {
          firstRows?.(parser.rowsSoFar());
        }
      });
      return parser.finish();
    },
    discard: () => answer.discard(),
  };
}
