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
