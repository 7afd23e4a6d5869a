import { createContext, useCallback, useContext, useMemo, useRef, useState, type ReactNode } from 'react';
import { useI18n } from './LocaleProvider';

export interface SaveStatusValue {
  /** The text of the save banner, or null when there is none to show. */
  saveError: string | null;
  /** A save of this note was written: the banner goes and the list and counts are reloaded. */
  reportSaveSuccess: (noteId: string) => void;
  reportSaveFailure: (error: unknown) => void;
  dismissSaveError: () => void;
}

const SaveStatusContext = createContext<SaveStatusValue | null>(null);

function errorText(error: unknown): string {
  if (typeof error === 'string') {
    return error;
  }
  return error instanceof Error ? error.message : '';
}

export interface SaveStatusProviderProps {
  /** Reloads the note list and the counts after every successful save of the note. */
  onSaved: (noteId: string) => void;
  children: ReactNode;
}

export function SaveStatusProvider({ onSaved, children }: SaveStatusProviderProps) {
  const { t } = useI18n();
  // The backend's text as it came; a blank one is shown as the catalog text,
  // looked up at render so it follows the interface language.
  const [failure, setFailure] = useState<string | null>(null);
  const onSavedRef = useRef(onSaved);
  onSavedRef.current = onSaved;

  const reportSaveSuccess = useCallback((noteId: string) => {
    setFailure(null);
    onSavedRef.current(noteId);
  }, []);
  const reportSaveFailure = useCallback((error: unknown) => setFailure(errorText(error)), []);
  const dismissSaveError = useCallback(() => setFailure(null), []);

  const saveError = failure === null ? null : failure.trim() === '' ? t('save.failedMessage') : failure;
  const value = useMemo<SaveStatusValue>(
    () => ({ saveError, reportSaveSuccess, reportSaveFailure, dismissSaveError }),
    [saveError, reportSaveSuccess, reportSaveFailure, dismissSaveError],
  );
  return <SaveStatusContext.Provider value={value}>{children}</SaveStatusContext.Provider>;
}

export function useSaveStatus(): SaveStatusValue {
  const value = useContext(SaveStatusContext);
  if (value === null) {
    throw new Error('useSaveStatus must be used within SaveStatusProvider');
  }
  return value;
}
