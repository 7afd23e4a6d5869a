import { describe, expect, it } from 'vitest';
import { en } from './catalogs/en';
import { es } from './catalogs/es';
import { fr } from './catalogs/fr';
import { hu } from './catalogs/hu';
import { translate, type MessageValues } from './translate';

describe('translate', () => {
  const cases: Array<{ name: string; locale: string; key: string; values?: MessageValues; want: string }> = [
    { name: 'the current language', locale: 'hu', key: 'note.empty', want: 'Üres jegyzet' },
    { name: 'English itself', locale: 'en', key: 'export.failed', want: 'Could not export the note.' },
    { name: 'English for an unknown language', locale: 'de', key: 'image.loading', want: 'Loading image…' },
    { name: 'the key when no catalog has it', locale: 'fr', key: 'nav.unknown', want: 'nav.unknown' },
    { name: 'the key for a name that only the object prototype has', locale: 'es', key: 'constructor', want: 'constructor' },
    { name: 'English for a language named like a prototype member', locale: 'toString', key: 'note.empty', want: 'Empty note' },
    {
      name: 'every placeholder filled',
      locale: 'en',
      key: '{count} notes by {name}, {name} again',
      values: { count: 3, name: 'Ada' },
      want: '3 notes by Ada, Ada again',
    },
    { name: 'a placeholder without a value kept', locale: 'en', key: 'Hello {name}', values: {}, want: 'Hello {name}' },
    { name: 'placeholders untouched without values', locale: 'en', key: 'Hello {name}', want: 'Hello {name}' },
  ];

  it.each(cases)('gives $name', ({ locale, key, values, want }) => {
    expect(translate(locale, key, values)).toBe(want);
  });

  it('does keep the format labels identical in every language', () => {
    for (const catalog of [hu, es, fr]) {
      expect([catalog['export.md'], catalog['export.html'], catalog['export.pdf']]).toEqual([
        en['export.md'],
        en['export.html'],
        en['export.pdf'],
      ]);
    }
  });
});
