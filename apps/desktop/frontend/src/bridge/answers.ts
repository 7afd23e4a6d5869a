// Bound calls whose answers are large (the note list of a big store runs to
// tens of megabytes): the answer waits in the shell until the page reads it,
// and one that is no longer wanted is dropped without being handed over or
// parsed.

import type { ListItem } from './bindingModels';

export interface PendingAnswer<T> {
  /** Hands the answer over and parses it; once only. */
  read: () => Promise<T>;
  discard: () => void;
}

// A parse this long keeps keys waiting no more than a few milliseconds.
const SLICE_CHARS = 512 * 1024;
// Where one row of a list ends and the next begins. A row is a flat object
// whose first key is "id", and the quote before id cannot stand inside a
// string (it would end the string, and id could not follow), so this text
// is found only between two rows.
const ROW_BOUNDARY = '},{"id":"';

/** Lets the page handle input before the next slice of work. */
function yieldToInput(): Promise<void> {
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      channel.port1.close();
      resolve();
    };
    channel.port2.postMessage(null);
  });
}

/**
 * Parses the JSON array of a list's rows a slice of rows at a time, giving
 * input its turn between slices, so a long list never holds up a key.
 */
export async function parseRowsInSlices<T>(text: string): Promise<T[]> {
  if (text.length <= SLICE_CHARS) {
    return JSON.parse(text) as T[];
  }
  const rows: T[] = [];
  const last = text.lastIndexOf(']');
  let start = text.indexOf('[') + 1;
  while (start < last) {
    const boundary = text.indexOf(ROW_BOUNDARY, start + SLICE_CHARS);
    const end = boundary < 0 || boundary > last ? last : boundary + 1;
    const slice = JSON.parse(`[${text.slice(start, end)}]`) as T[];
    for (const row of slice) {
      rows.push(row);
    }
    start = end + 1;
    if (start < last) {
      await yieldToInput();
    }
  }
  return rows;
}

export async function requestNoteList(view: string, query: string): Promise<PendingAnswer<ListItem[]>> {
  const answer = await window.quillmere.request('ListNotes', view, query);
  return {
    read: async () => parseRowsInSlices<ListItem>((await answer.text()) ?? '[]'),
    discard: () => answer.discard(),
  };
}
