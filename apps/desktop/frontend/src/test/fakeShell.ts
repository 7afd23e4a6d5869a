import { vi, type Mock } from 'vitest';

type Listener = (...args: unknown[]) => void;

/**
 * Installs a stand-in for what the desktop shell injects: bound methods are the
 * given vi.fn()s, the window's clipboard holds the given base64 PNG (or no
 * picture) and HTML (or none), and emit() delivers a backend event to the
 * page's listeners.
 */
export function installFakeShell(
  methods: Record<string, Mock<(...args: unknown[]) => Promise<unknown>>> = {},
  clipboardImage: string | undefined = undefined,
  clipboardHtml: string | undefined = undefined,
) {
  const listeners = new Map<string, Set<Listener>>();
  const on = vi.fn((name: string, callback: Listener) => {
    const forName = listeners.get(name) ?? new Set<Listener>();
    forName.add(callback);
    listeners.set(name, forName);
    return () => {
      forName.delete(callback);
    };
  });
  // Answers of request() are handed over, as JSON text, only when read.
  const reads = vi.fn((_method: string) => {});
  const request = vi.fn(async (method: string, ...args: unknown[]) => {
    const call = methods[method];
    if (call === undefined) {
      throw new Error(`unknown method ${method}`);
    }
    const value = await call(...args);
    const text = async () => {
      reads(method);
      return value === undefined ? undefined : JSON.stringify(value);
    };
    return {
      text,
      // In two pieces, cut in the middle.
      read: async (onSlice: (slice: string) => void) => {
        const whole = await text();
        if (whole !== undefined) {
          onSlice(whole.slice(0, whole.length >> 1));
          onSlice(whole.slice(whole.length >> 1));
        }
      },
      discard: () => {},
    };
  });
  const readImage = vi.fn(async () => clipboardImage);
  const readHtml = vi.fn(async (): Promise<string | undefined> => clipboardHtml);
  window.quillmere = { App: methods, events: { on }, request, clipboard: { readImage, readHtml } };
  return {
    on,
    readImage,
    readHtml,
    /** Called with the method's name whenever an answer of request() is read. */
    reads,
    emit(name: string, ...args: unknown[]) {
      listeners.get(name)?.forEach((callback) => callback(...args));
    },
    listenerCount(name: string) {
      return listeners.get(name)?.size ?? 0;
    },
  };
}
