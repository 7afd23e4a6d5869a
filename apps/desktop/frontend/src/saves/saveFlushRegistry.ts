// Page-wide list of the note savers' flush functions, so the close handshake
// and pagehide can write every pending edit without knowing which views are open.

export type SaveFlusher = () => Promise<void>;

// Entries rather than the functions themselves, so one function registered
// twice is also unregistered once per registration.
const entries = new Set<{ flush: SaveFlusher }>();

/** Returns the function that unregisters this registration. */
export function registerSaveFlusher(flush: SaveFlusher): () => void {
  const entry = { flush };
  entries.add(entry);
  return () => {
    entries.delete(entry);
  };
}

/**
 * Starts every registered flush at once. Resolves when all have been written;
 * rejects with the first failure as soon as it happens, while the others go on.
 */
export function flushPendingSaves(): Promise<void> {
  const running = Array.from(entries, ({ flush }) => new Promise<void>((resolve) => resolve(flush())));
  return Promise.all(running).then(() => undefined);
}
