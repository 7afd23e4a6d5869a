import { createContext, useCallback, useContext, useEffect, useMemo, useState, type ReactNode } from 'react';
import { GetLanguage } from '../bridge/appBridge';
import { bcp47Of, DEFAULT_LOCALE, normalizeLocale, type Locale } from '../i18n/locales';
import { translate, type MessageKey, type MessageValues } from '../i18n/translate';

export interface LocaleContextValue {
  locale: Locale;
  setLocale: (locale: Locale) => void;
  t: (key: MessageKey, values?: MessageValues) => string;
  /** Language tag for Intl formatting. */
  bcp47: string;
  /** True once the stored language has been asked for, also when that failed. */
  isReady: boolean;
}

const LocaleContext = createContext<LocaleContextValue | null>(null);

export function LocaleProvider({ children }: { children: ReactNode }) {
  const [locale, setLocaleState] = useState<Locale>(DEFAULT_LOCALE);
  const [isReady, setIsReady] = useState(false);

  useEffect(() => {
    let active = true;
    GetLanguage()
      .then((code) => {
        if (active) {
          setLocaleState(normalizeLocale(code));
        }
      })
      .catch((error: unknown) => {
        // The page stays English; nothing to show the user.
        console.error('load language failed', error);
      })
      .finally(() => {
        if (active) {
          setIsReady(true);
        }
      });
    return () => {
      active = false;
    };
  }, []);

  const setLocale = useCallback((next: Locale) => {
    setLocaleState(normalizeLocale(next));
  }, []);

  const t = useCallback(
    (key: MessageKey, values?: MessageValues) => translate(locale, key, values),
    [locale],
  );

  const value = useMemo<LocaleContextValue>(
    () => ({ locale, setLocale, t, bcp47: bcp47Of(locale), isReady }),
    [locale, setLocale, t, isReady],
  );

  return <LocaleContext.Provider value={value}>{children}</LocaleContext.Provider>;
}

export function useI18n(): LocaleContextValue {
  const value = useContext(LocaleContext);
  if (value === null) {
    throw new Error('useI18n must be used within LocaleProvider');
  }
  return value;
}
