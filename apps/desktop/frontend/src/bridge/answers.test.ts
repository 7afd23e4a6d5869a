import { describe, expect, it } from 'vitest';
import { parseRowsInSlices } from './answers';

describe('parseRowsInSlices', () => {
  it.each([
    ['no rows', 0],
    ['one row', 1],
    ['rows over several slices', 12000],
  ])('does give the same rows as one parse: %s', async (_name, count) => {
    // Texts that look like a row boundary stay inside their strings.
    const rows = Array.from({ length: count }, (_, i) => ({
      id: `n${i}`,
      title: i % 3 === 0 ? '},{"id":"x' : `Note ${i}`,
      preview: `${'é'.repeat(i % 40)} \\ "quoted" },{ ]`,
      participants: i % 2 === 0 ? [] : ['Ann', 'Bo'],
    }));
    const text = JSON.stringify(rows);

    await expect(parseRowsInSlices(text)).resolves.toEqual(rows);
  });
});
