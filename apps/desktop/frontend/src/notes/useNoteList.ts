import { useCallback, useEffect, useRef, useState } from 'react';
import { noRows, requestNoteList, type Rows } from '../bridge/answers';
import { GetNavCounts } from '../bridge/appBridge';
import { NavCounts, type ListItem } from '../bridge/bindingModels';
import { whenInputIdle } from './inputIdle';

export type ListView = 'notes' | 'pinned' | 'trash';

const BACKEND_VIEW: Record<ListView, string> = { notes: 'all', pinned: 'pinned', trash: 'trash' };

const NO_ROWS = noRows<ListItem>();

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
  items: Rows<ListItem>;
  counts: NavCounts;
  /** Lists the current view and query again and reloads the counts. */
  reload: () => void;
}

interface Listed {
  items: Rows<ListItem>;
  view: ListView;
  query: string;
}

/**
 * Runs loads of one kind so that at most one is running and one waiting: a
 * load asked for while one runs is merged into the one waiting, which starts
 * when the running one ends. The load is told whether its answer is still
 * wanted (no newer load waits, and none superseded it), so it can drop a
 * stale answer unread, and whether it is still the latest, so that what it
 * has read is newer than anything shown.
 */
class Coalescer {
  private latest = 0;
  private runningKey: string | null = null;
  private waiting = false;

  constructor(private readonly run: (isWanted: () => boolean, isLatest: () => boolean) => Promise<void>) {}

  /** A load for key; a key other than the running one's supersedes it at once. */
  ask(key: string): void {
    if (this.runningKey === key) {
      this.waiting = true;
      return;
    }
    this.start(key);
  }

  private start(key: string): void {
    const ticket = ++this.latest;
    this.runningKey = key;
    this.waiting = false;
    const isLatest = () => ticket === this.latest;
    const isWanted = () => isLatest() && !this.waiting;
    void this.run(isWanted, isLatest).finally(() => {
      if (ticket !== this.latest) {
        return;
      }
      this.runningKey = null;
      if (this.waiting) {
        this.start(key);
      }
    });
  }
}

/** The rows of the notes list and the navigation counts. */
export function useNoteList(): NoteListState {
  const [view, setView] = useState<ListView>('notes');
  const [query, setQuery] = useState('');
  const [appliedQuery, setAppliedQuery] = useState('');
  const [listed, setListed] = useState<Listed | null>(null);
  const [counts, setCounts] = useState(() => new NavCounts());

  const current = useRef({ view, appliedQuery });
  current.current = { view, appliedQuery };
  // Reloads after saves wait for a pause in the typing; a new view or query
  // is what the user waits for and goes at once.
  const reloading = useRef(false);

  const [lists] = useState(
    () =>
      new Coalescer(async (isWanted, isLatest) => {
        const { view: listView, appliedQuery: listQuery } = current.current;
        const patient = reloading.current;
        reloading.current = false;
        const show = (items: Rows<ListItem>) => {
          if (isLatest()) {
            setListed({ items, view: listView, query: listQuery });
          }
        };
        try {
          if (patient) {
            await whenInputIdle();
          }
          const answer = await requestNoteList(BACKEND_VIEW[listView], listQuery);
          if (patient && isWanted()) {
            await whenInputIdle();
          }
          if (!isWanted()) {
            answer.discard();
            return;
          }
          // A new view or search shows its first rows while the rest come;
          // a reload swaps the whole list at once.
          show(await answer.read(patient ? undefined : show));
        } catch (error) {
          console.error('list notes failed', error);
        }
      }),
  );

  const [countLoads] = useState(
    () =>
      new Coalescer(async (_isWanted, isLatest) => {
        try {
          const next = await GetNavCounts();
          if (isLatest()) {
            setCounts(next);
          }
        } catch (error) {
          console.error('load nav counts failed', error);
        }
      }),
  );

  const loadList = useCallback(
    (listView: ListView, listQuery: string, patient: boolean) => {
      reloading.current = patient;
      lists.ask(`${listView}\n${listQuery}`);
    },
    [lists],
  );

  const reload = useCallback(() => {
    loadList(current.current.view, current.current.appliedQuery, true);
    countLoads.ask('counts');
  }, [loadList, countLoads]);

  useEffect(() => {
    loadList(view, appliedQuery, false);
  }, [loadList, view, appliedQuery]);

  useEffect(() => {
    countLoads.ask('counts');
  }, [countLoads]);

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
    items: listed?.items ?? NO_ROWS,
    counts,
    reload,
  };
}
