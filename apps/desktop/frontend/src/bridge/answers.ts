// Bound calls whose answers are large (the note list of a big store runs to
// tens of megabytes): the answer waits in the shell until the page reads it,
// and one that is no longer wanted is dropped without being handed over or
// parsed.

import type { ListItem } from './bindingModels';
import type { MethodArgs } from './contract';

// Where one row of a list ends and the next begins. A row is a flat object
// whose first key is "id", and the quote before id cannot stand inside a
// string (it would end the string, and id could not follow), so this text
// is found only between two rows.
const ROW_BOUNDARY = '},{"id":"';
const ROW_HEAD = '{"id":"';

// Parsed rows kept for reading again; the rows in view are far fewer. The
// same row read twice is the same object, so what shows it need not render
// again.
const PARSED_ROWS_KEPT = 256;

/** The rows of a list, each parsed only when it is read. */
export interface Rows<T> {
  readonly length: number;
  /** The row at index (0 <= index < length). */
  at(index: number): T;
  /** The id of the row at index, mostly without parsing the row. */
  idAt(index: number): string;
}

/**
 * Rows kept as the JSON text they came in: each a range of one text, the
 * slice it came in or, for a row that two slices cut, a text of its own.
 * The slices come as one byte a character and are kept whole, so the rows
 * take about the answer's size; a parsed row takes several times its text.
 */
class RowTexts<T extends { id: string }> {
  private readonly texts: string[] = [];
  private textOf = new Uint32Array(1024);
  private starts = new Uint32Array(1024);
  private ends = new Uint32Array(1024);
  private count = 0;
  private readonly parsed = new Map<number, T>();

  get length(): number {
    return this.count;
  }

  addText(text: string): number {
    this.texts.push(text);
    return this.texts.length - 1;
  }

  push(text: number, start: number, end: number): void {
    if (this.count === this.starts.length) {
      const grown = (from: Uint32Array) => {
        const to = new Uint32Array(from.length * 2);
        to.set(from);
        return to;
      };
      this.textOf = grown(this.textOf);
      this.starts = grown(this.starts);
      this.ends = grown(this.ends);
    }
    this.textOf[this.count] = text;
    this.starts[this.count] = start;
    this.ends[this.count] = end;
    this.count += 1;
  }

  at(index: number): T {
    let row = this.parsed.get(index);
    if (row !== undefined) {
      // The most recently read rows are kept longest.
      this.parsed.delete(index);
    } else {
      const text = this.texts[this.textOf[index]];
      row = JSON.parse(text.slice(this.starts[index], this.ends[index])) as T;
      if (this.parsed.size >= PARSED_ROWS_KEPT) {
        this.parsed.delete(this.parsed.keys().next().value!);
      }
    }
    this.parsed.set(index, row);
    return row;
  }

  idAt(index: number): string {
    const text = this.texts[this.textOf[index]];
    const start = this.starts[index];
    if (text.startsWith(ROW_HEAD, start)) {
      const from = start + ROW_HEAD.length;
      const close = text.indexOf('"', from);
      const id = close >= 0 && close < this.ends[index] ? text.slice(from, close) : null;
      // An id written with an escape is left to the parser.
      if (id !== null && !id.includes('\\')) {
        return id;
      }
    }
    return this.at(index).id;
  }
}

// The rows of a list up to a count; later rows of the same list do not change it.
class RowsView<T extends { id: string }> implements Rows<T> {
  constructor(
    private readonly texts: RowTexts<T>,
    readonly length: number,
  ) {}

  at(index: number): T {
    return this.texts.at(this.checked(index));
  }

  idAt(index: number): string {
    return this.texts.idAt(this.checked(index));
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
  return new RowsView(new RowTexts<T>(), 0);
}

/**
 * Takes the JSON array of a list's rows as its text comes in pieces and
 * finds where each row begins and ends, without parsing it; a row is parsed
 * when it is read. What is left of the last row of a piece waits for the
 * next one; the page handles input between two pieces.
 */
export class RowsParser<T extends { id: string }> {
  private readonly rows = new RowTexts<T>();
  // The text of the row not yet ended, from where it began in an earlier
  // piece ('' when it begins at the next piece's start).
  private carry = '';
  private started = false;

  add(piece: string): void {
    let from = 0;
    if (!this.started) {
      const open = piece.indexOf('[');
      if (open < 0) {
        return;
      }
      this.started = true;
      from = open + 1;
    }
    // Where the row not yet ended begins in this piece; -1 when it began in
    // an earlier one.
    let rowStart = this.carry === '' ? from : -1;
    if (this.carry !== '') {
      // The boundary after the carried row may itself be cut in two.
      const tail = Math.min(this.carry.length, ROW_BOUNDARY.length - 1);
      const joint = this.carry.slice(this.carry.length - tail) + piece.slice(0, ROW_BOUNDARY.length - 1);
      const at = joint.indexOf(ROW_BOUNDARY);
      if (at >= 0 && at < tail) {
        const end = this.carry.length - tail + at + 1;
        this.ownRow(this.carry.slice(0, end));
        this.carry = this.carry.slice(end + 1);
        rowStart = this.carry === '' ? at + 2 - tail : -1;
      }
    }
    let text = -1;
    for (let cut = piece.indexOf(ROW_BOUNDARY, from); cut >= 0; cut = piece.indexOf(ROW_BOUNDARY, cut + ROW_BOUNDARY.length)) {
      if (rowStart < 0) {
        this.ownRow(this.carry + piece.slice(0, cut + 1));
        this.carry = '';
      } else {
        if (text < 0) {
          text = this.rows.addText(piece);
        }
        this.rows.push(text, rowStart, cut + 1);
      }
      rowStart = cut + 2;
    }
    this.carry = rowStart < 0 ? this.carry + piece : piece.slice(rowStart);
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
    const close = this.carry.lastIndexOf(']');
    if (!this.started || close < 0 || this.carry.slice(close + 1).trim() !== '') {
      throw new SyntaxError('the list ended early');
    }
    const last = this.carry.slice(0, close);
    this.carry = '';
    if (last.trim() !== '') {
      this.ownRow(last);
      // Parsed now: a list cut short ends in a row that is not whole.
      this.rows.at(this.rows.length - 1);
    }
    return this.rowsSoFar();
  }

  private ownRow(text: string): void {
    this.rows.push(this.rows.addText(text), 0, text.length);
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
