import { en, type Catalog, type MessageKey } from './catalogs/en';
import { es } from './catalogs/es';
import { fr } from './catalogs/fr';
import { hu } from './catalogs/hu';

export type { MessageKey };

export type MessageValues = Record<string, string | number>;

const catalogs: Record<string, Partial<Catalog>> = { en, hu, es, fr };

const PLACEHOLDER = /\{(\w+)\}/g;

// Own keys only, so a key like "constructor" never reaches Object.prototype.
function lookup(catalog: Partial<Catalog> | undefined, key: string): string | undefined {
  return catalog && Object.hasOwn(catalog, key) ? catalog[key as MessageKey] : undefined;
}

/**
 * The current language's text for key, else the English one, else the key
 * itself; {name} placeholders are filled from values and left as they are
 * when values has no such name.
 */
export function translate(locale: string, key: MessageKey | (string & {}), values?: MessageValues): string {
  const current = Object.hasOwn(catalogs, locale) ? catalogs[locale] : undefined;
  const message = lookup(current, key) ?? lookup(en, key) ?? key;
  if (!values) {
    return message;
  }
  return message.replace(PLACEHOLDER, (placeholder, name: string) =>
    Object.hasOwn(values, name) ? String(values[name]) : placeholder,
  );
}
