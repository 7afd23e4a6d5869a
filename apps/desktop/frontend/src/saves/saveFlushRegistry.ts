// Page-wide list of the note savers' flush functions, so the close handshake
// and pagehide can write every pending edit without knowing which views are open.

export type SaveFlusher = () => Promise<void>;

// Entries rather than the functions themselves, so one function registered
// twice is also unregistered once per registration.
const entries = new Set<{ flush: SaveFlusher }>();
const pendingInputs = new Set<{ putIn: () => void }>();

/** Returns the function that unregisters this registration. */
export function registerSaveFlusher(flush: SaveFlusher): () => void {
  const entry = { flush };
  entries.add(entry);
  return () => {
    entries.delete(entry);
  };
}

/**
 * Registers input that a view holds back for a moment before it becomes an
 * edit (keys typed faster than frames): putIn makes it an edit at once, so
 * that its saver has it. Returns the function that unregisters it.
 */
export function registerPendingInput(putIn: () => void): () => void {
  const entry = { putIn };
  pendingInputs.add(entry);
  return () => {
    pendingInputs.delete(entry);
  };
}

/**
 * Puts held input in, then starts every registered flush at once. Resolves
 * when all have been written; rejects with the first failure as soon as it
 * happens, while the others go on.
 */
export function flushPendingSaves(): Promise<void> {
  for (const { putIn } of Array.from(pendingInputs)) {
    putIn();
  }
  const running = Array.from(entries, ({ flush }) => new Promise<void>((resolve) => resolve(flush())));
  return Promise.all(running).then(() => undefined);
}
