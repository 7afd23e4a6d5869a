// Page-wide slot for the HTML export: the exporter resolves every picture to a
// data URL beforehand and installs a synchronous lookup while the nodes render.

export type ImageUrlResolver = (assetId: string) => string | undefined;

let installed: ImageUrlResolver | undefined;

/** Runs fn with resolver installed, then puts the previous one back (also when fn throws). */
export function withImageUrlResolver<T>(resolver: ImageUrlResolver, fn: () => T): T {
  const previous = installed;
  installed = resolver;
  try {
    return fn();
  } finally {
    installed = previous;
  }
}

export function resolveExportImageUrl(assetId: string): string | undefined {
  return installed?.(assetId);
}
