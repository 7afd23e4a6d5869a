import { expect, it } from 'vitest';
import { resolveExportImageUrl, withImageUrlResolver } from './imageUrlResolver';

it('installs a resolver only while its function runs, also when that function throws', () => {
  expect(resolveExportImageUrl('a')).toBeUndefined();

  const result = withImageUrlResolver(
    (id) => `outer:${id}`,
    () => {
      expect(() =>
        withImageUrlResolver(
          (id) => `inner:${id}`,
          () => {
            expect(resolveExportImageUrl('a')).toBe('inner:a');
            throw new Error('render failed');
          },
        ),
      ).toThrow('render failed');
      return resolveExportImageUrl('b');
    },
  );

  expect(result).toBe('outer:b');
  expect(resolveExportImageUrl('a')).toBeUndefined();
});
