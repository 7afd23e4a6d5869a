// The page's calls into the desktop shell itself (not the bound backend methods).

export function subscribeBackendEvent(
  name: string,
  callback: (...args: unknown[]) => void,
): () => void {
  return window.quillmere.events.on(name, callback);
}

/** The window is always light already; the request exists so boot can await it. */
export function setLightWindowAppearance(): Promise<void> {
  return Promise.resolve();
}

export type FileDropCallback = (paths: string[]) => void;

/** File drops are not switched on for the window, so the callback never fires. */
export function registerFileDrop(_callback: FileDropCallback): void {}

export function unregisterFileDrop(): void {}

/**
 * The PNG bytes of the picture on the desktop's clipboard, read by the window;
 * null when the clipboard holds text or no picture. Rejects when the
 * clipboard names a picture that does not come. The web view's paste event
 * carries nothing for a clipboard that holds only a picture.
 */
export async function readClipboardImage(): Promise<Uint8Array | null> {
  const base64 = await window.quillmere.clipboard.readImage();
  if (!base64) {
    return null;
  }
  const binary = atob(base64);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) {
    bytes[i] = binary.charCodeAt(i);
  }
  return bytes;
}

/**
 * The HTML on the desktop's clipboard as the program it came from offered it,
 * read by the window; null when the clipboard holds none. The web view hands
 * the paste event a rewrite of it whose spaces beside inline elements are
 * no-break spaces.
 */
export async function readClipboardHtml(): Promise<string | null> {
  return (await window.quillmere.clipboard.readHtml()) ?? null;
}
