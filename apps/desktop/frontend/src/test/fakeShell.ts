import { vi, type Mock } from 'vitest';

type Listener = (...args: unknown[]) => void;

/**
 * Installs a stand-in for what the desktop shell injects: bound methods are the
 * given vi.fn()s, the window's clipboard holds the given base64 PNG (or no
 * picture), and emit() delivers a backend event to the page's listeners.
 */
export function installFakeShell(
  methods: Record<string, Mock<(...args: unknown[]) => Promise<unknown>>> = {},
  clipboardImage: string | undefined = undefined,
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
  const readImage = vi.fn(async () => clipboardImage);
  window.quillmere = { App: methods, events: { on }, clipboard: { readImage } };
  return {
    on,
    readImage,
    emit(name: string, ...args: unknown[]) {
      listeners.get(name)?.forEach((callback) => callback(...args));
    },
    listenerCount(name: string) {
      return listeners.get(name)?.size ?? 0;
    },
  };
}
