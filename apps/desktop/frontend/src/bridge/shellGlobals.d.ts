// What the desktop shell injects into the page before any script runs.

export {};

declare global {
  type BackendEventCallback = (...args: unknown[]) => void;

  /** A bound call's answer, kept by the shell until it is read or dropped. */
  interface BridgeAnswer {
    /** The answer's JSON text; undefined for a method without a result. Once only, like read. */
    text(): Promise<string | undefined>;
    /**
     * Hands the answer's JSON text to onSlice in pieces as they arrive (cut
     * anywhere between two characters), then resolves; the page's other
     * work gets its turn between pieces. Once only, like text.
     */
    read(onSlice: (slice: string) => void): Promise<void>;
    /** Drops the answer unread. */
    discard(): void;
  }

  interface QuillmereShell {
    /** One function per bound backend method; rejects with the backend's error text. */
    App: Record<string, (...args: unknown[]) => Promise<unknown>>;
    /** A bound call whose answer is handed over only when asked for, or dropped. */
    request(method: string, ...args: unknown[]): Promise<BridgeAnswer>;
    events: {
      /** Returns the function that removes the subscription. */
      on(name: string, callback: BackendEventCallback): () => void;
    };
    clipboard: {
      /**
       * The clipboard's picture as base64 PNG; undefined when it holds text or
       * no picture. Rejects when it names a picture that does not come.
       */
      readImage(): Promise<string | undefined>;
      /** The clipboard's HTML as the program it came from offered it; undefined when it holds none. */
      readHtml(): Promise<string | undefined>;
    };
  }

  interface Window {
    quillmere: QuillmereShell;
  }
}
