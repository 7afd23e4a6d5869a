// What the desktop shell injects into the page before any script runs.

export {};

declare global {
  type BackendEventCallback = (...args: unknown[]) => void;

  interface QuillmereShell {
    /** One function per bound backend method; rejects with the backend's error text. */
    App: Record<string, (...args: unknown[]) => Promise<unknown>>;
    events: {
      /** Returns the function that removes the subscription. */
      on(name: string, callback: BackendEventCallback): () => void;
    };
    clipboard: {
      /** The clipboard's picture as base64 PNG; undefined when it holds text or no picture. */
      readImage(): Promise<string | undefined>;
    };
  }

  interface Window {
    quillmere: QuillmereShell;
  }
}
