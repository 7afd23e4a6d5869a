import { useCallback, useEffect, useMemo, useRef } from 'react';
import { useSaveStatus } from '../context/SaveStatusProvider';
import { registerSaveFlusher } from './saveFlushRegistry';

export const SAVE_DELAY_MS = 400;

export type NoteWrite<T> = (noteId: string, value: T) => Promise<void>;

export interface DebouncedNoteSave<T> {
  /** Replaces the pending value and restarts the delay. */
  schedule: (value: T) => void;
  /**
   * Like schedule, for a value that is costly to make: read is called only
   * when the value is written, so of many changes only the last is made.
   */
  scheduleRead: (read: () => T) => void;
  /**
   * Writes the pending value now, or waits for the write that is running.
   * Rejects with the write's error.
   */
  flush: () => Promise<void>;
}

interface Pending<T> {
  noteId: string;
  read: () => T;
}

const ignore = () => {};

/**
 * Writes the latest value SAVE_DELAY_MS after the last change, for the note
 * that was open when it was scheduled. Pending values are also written at once
 * when the note changes, when the view unmounts and when the page-wide flush runs.
 */
export function useDebouncedNoteSave<T>(noteId: string, write: NoteWrite<T>): DebouncedNoteSave<T> {
  const { reportSaveSuccess, reportSaveFailure } = useSaveStatus();
  const latest = useRef({ noteId, write, reportSaveSuccess, reportSaveFailure });
  latest.current = { noteId, write, reportSaveSuccess, reportSaveFailure };

  const pending = useRef<Pending<T> | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const running = useRef<Promise<void> | null>(null);

  const flush = useCallback((): Promise<void> => {
    if (timer.current !== null) {
      clearTimeout(timer.current);
      timer.current = null;
    }
    const next = pending.current;
    if (next === null) {
      return running.current ?? Promise.resolve();
    }
    pending.current = null;
    // Writes of one field go one after another: the bound calls run side by
    // side in the backend, and an older value must never land last.
    const before = running.current ?? Promise.resolve();
    const { write: writeNow, reportSaveSuccess: onSuccess, reportSaveFailure: onFailure } = latest.current;
    const run = before
      .catch(ignore)
      .then(() => writeNow(next.noteId, next.read()))
      .then(() => onSuccess(next.noteId), (error: unknown) => {
        console.error('note save failed', error);
        onFailure(error);
        throw error;
      });
    running.current = run;
    run.catch(ignore).finally(() => {
      if (running.current === run) {
        running.current = null;
      }
    });
    return run;
  }, []);

  const scheduleRead = useCallback(
    (read: () => T) => {
      pending.current = { noteId: latest.current.noteId, read };
      if (timer.current !== null) {
        clearTimeout(timer.current);
      }
      timer.current = setTimeout(() => {
        timer.current = null;
        // The failure is already shown in the banner.
        flush().catch(ignore);
      }, SAVE_DELAY_MS);
    },
    [flush],
  );
  const schedule = useCallback((value: T) => scheduleRead(() => value), [scheduleRead]);

  useEffect(() => {
    const unregister = registerSaveFlusher(flush);
    return () => {
      // Another note or no view any more: write now. The flusher stays
      // registered until that write is done, so a close meanwhile waits for it.
      flush().catch(ignore).finally(unregister);
    };
  }, [noteId, flush]);

  return useMemo(() => ({ schedule, scheduleRead, flush }), [schedule, scheduleRead, flush]);
}
