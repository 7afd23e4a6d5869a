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

/**
 * Parses the JSON array of a list's rows as its text comes in pieces: each
 * piece's whole rows are parsed when it arrives, and what is left of the
 * last row waits for the next piece. No piece is held longer than that, and
 * the page handles input between two pieces.
 */
export class RowsParser<T> {
  private readonly rows: T[] = [];
  private rest = '';
  private started = false;

  add(piece: string): void {
    let text = this.rest + piece;
    if (!this.started) {
      const open = text.indexOf('[');
      if (open < 0) {
        this.rest = text;
        return;
      }
      text = text.slice(open + 1);
      this.started = true;
    }
    const cut = text.lastIndexOf(ROW_BOUNDARY);
    if (cut < 0) {
      this.rest = text;
      return;
    }
    this.push(text.slice(0, cut + 1));
    this.rest = text.slice(cut + 2);
  }

  get count(): number {
    return this.rows.length;
  }

  /** A copy of the rows parsed so far. */
  rowsSoFar(): T[] {
    return this.rows.slice();
  }

  /** The rows, once the whole text has been added. */
  finish(): T[] {
    const close = this.rest.lastIndexOf(']');
    if (!this.started || close < 0) {
      throw new SyntaxError('the list ended early');
    }
    this.push(this.rest.slice(0, close));
    this.rest = '';
    return this.rows;
  }

  private push(rowsText: string): void {
    if (rowsText.trim() === '') {
      return;
    }
    for (const row of JSON.parse(`[${rowsText}]`) as T[]) {
      this.rows.push(row);
    }
  }
}

export interface PendingList {
  /**
   * Hands the list over and parses it; once only. firstRows, when given,
   * receives the rows of the first piece as soon as they are parsed.
   */
  read: (firstRows?: (rows: ListItem[]) => void) => Promise<ListItem[]>;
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
