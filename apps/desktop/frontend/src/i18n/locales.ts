export const LOCALES = ['en', 'hu', 'es', 'fr'] as const;

export type Locale = (typeof LOCALES)[number];

export const DEFAULT_LOCALE: Locale = 'en';

// Region tags for Intl formatting of dates and numbers.
const BCP47: Record<Locale, string> = {
  en: 'en-US',
  hu: 'hu-HU',
  es: 'es-ES',
  fr: 'fr-FR',
};

/** Same rule as the backend: trimmed and lower-cased, anything unknown is English. */
export function normalizeLocale(code: unknown): Locale {
  const candidate = typeof code === 'string' ? code.trim().toLowerCase() : '';
  return (LOCALES as readonly string[]).includes(candidate) ? (candidate as Locale) : DEFAULT_LOCALE;
}

export function bcp47Of(locale: Locale): string {
  return BCP47[locale];
}
