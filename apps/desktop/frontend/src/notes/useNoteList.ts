import { useCallback, useEffect, useRef, useState } from 'react';
import { GetNavCounts, ListNotes } from '../bridge/appBridge';
import { NavCounts, type ListItem } from '../bridge/bindingModels';

export type ListView = 'notes' | 'pinned' | 'trash';

const BACKEND_VIEW: Record<ListView, string> = { notes: 'all', pinned: 'pinned', trash: 'trash' };

/** Typing in the search field lists anew this long after the last key. */
export const SEARCH_DELAY_MS = 250;

export interface NoteListState {
  view: ListView;
  setView: (view: ListView) => void;
  /** The search text as typed; the list follows it after SEARCH_DELAY_MS. */
  query: string;
  setQuery: (query: string) => void;
  /** The view and query the shown rows were asked for. */
  listedView: ListView;
  listedQuery: string;
  /** False until the first rows have come, so an empty list is not yet told as empty. */
  loaded: boolean;
  items: ListItem[];
  counts: NavCounts;
  /** Lists the current view and query again and reloads the counts. */
  reload: () => void;
}

/** The rows of the notes list and the navigation counts. */
export function useNoteList(): NoteListState {
  const [view, setView] = useState<ListView>('notes');
  const [query, setQuery] = useState('');
  const [appliedQuery, setAppliedQuery] = useState('');
  const [listed, setListed] = useState<{ items: ListItem[]; view: ListView; query: string } | null>(null);
  const [counts, setCounts] = useState(() => new NavCounts());

  // Calls finish in any order; only the answer to the latest one is shown.
  const listTicket = useRef(0);
  const countsTicket = useRef(0);
  const current = useRef({ view, appliedQuery });
  current.current = { view, appliedQuery };

  const loadList = useCallback((listView: ListView, listQuery: string) => {
    const ticket = ++listTicket.current;
    ListNotes(BACKEND_VIEW[listView], listQuery)
      .then((items) => {
        if (ticket === listTicket.current) {
          setListed({ items, view: listView, query: listQuery });
        }
      })
      .catch((error: unknown) => console.error('list notes failed', error));
  }, []);

  const loadCounts = useCallback(() => {
    const ticket = ++countsTicket.current;
    GetNavCounts()
      .then((next) => {
        if (ticket === countsTicket.current) {
          setCounts(next);
        }
      })
      .catch((error: unknown) => console.error('load nav counts failed', error));
  }, []);

  const reload = useCallback(() => {
    loadList(current.current.view, current.current.appliedQuery);
    loadCounts();
  }, [loadList, loadCounts]);

  useEffect(() => {
    loadList(view, appliedQuery);
  }, [loadList, view, appliedQuery]);

  useEffect(() => {
    loadCounts();
  }, [loadCounts]);

  useEffect(() => {
    if (query === appliedQuery) {
      return undefined;
    }
    const timer = setTimeout(() => setAppliedQuery(query), SEARCH_DELAY_MS);
    return () => clearTimeout(timer);
  }, [query, appliedQuery]);

  return {
    view,
    setView,
    query,
    setQuery,
    listedView: listed?.view ?? view,
    listedQuery: listed?.query ?? '',
    loaded: listed !== null,
    items: listed?.items ?? [],
    counts,
    reload,
  };
}
