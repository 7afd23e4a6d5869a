import { useVirtualizer } from '@tanstack/react-virtual';
import { Pin } from 'lucide-react';
import { memo, useCallback, useLayoutEffect, useRef } from 'react';
import type { Rows } from '../bridge/answers';
import type { ListItem } from '../bridge/bindingModels';
import { useI18n } from '../context/LocaleProvider';
import { formatNoteDate } from './noteDate';

/** Every row has this height, so the list can place rows it has not drawn. */
export const ROW_HEIGHT = 84;

const rowHeight = () => ROW_HEIGHT;

export interface NoteListProps {
  /** Read only where they come into view. */
  items: Rows<ListItem>;
  selectedId: string | null;
  onOpen: (item: ListItem) => void;
  /** Shown instead of rows when there are none; null while there is nothing to tell yet. */
  emptyText: string | null;
  /** Names what the rows are (view and search); other rows than before start at the top. */
  scrollKey?: string;
}

interface NoteRowProps {
  item: ListItem;
  start: number;
  selected: boolean;
  onOpen: (item: ListItem) => void;
  untitled: string;
  pinned: string;
  bcp47: string;
}

// A row renders when it comes into view and when what it shows changes, not
// again whenever the rows in view change: its props stay the same meanwhile.
const NoteRow = memo(function NoteRow({ item, start, selected, onOpen, untitled, pinned, bcp47 }: NoteRowProps) {
  return (
    <div role="listitem" className="quillmere-list-slot" style={{ height: ROW_HEIGHT, transform: `translateY(${start}px)` }}>
      <button
        type="button"
        className="quillmere-list-row"
        aria-current={selected ? 'true' : undefined}
        onClick={() => onOpen(item)}
      >
        <span className="quillmere-list-row-head">
          <span className={item.title ? 'quillmere-list-row-title' : 'quillmere-list-row-title quillmere-untitled'}>
            {item.title || untitled}
          </span>
          {item.isPinned && <Pin size={13} className="quillmere-list-row-pin" aria-label={pinned} />}
        </span>
        <span className="quillmere-list-row-preview">{item.preview}</span>
        <span className="quillmere-list-row-date">{formatNoteDate(item.noteDate, bcp47)}</span>
      </button>
    </div>
  );
});

/** The rows of the notes list; only those in or near the visible part are in the page. */
export function NoteList({ items, selectedId, onOpen, emptyText, scrollKey = '' }: NoteListProps) {
  const { t, bcp47 } = useI18n();
  const scrollRef = useRef<HTMLDivElement>(null);
  // A new search or view would otherwise open where the old rows were scrolled to.
  const shownKey = useRef(scrollKey);
  useLayoutEffect(() => {
    if (shownKey.current !== scrollKey && scrollRef.current) {
      scrollRef.current.scrollTop = 0;
    }
    shownKey.current = scrollKey;
  }, [scrollKey]);
  // The list places its rows by index, which reads no row: with every row of
  // the same height it needs no other key, and the same count places them
  // where they were. The rows in the page are keyed by their note.
  const virtualizer = useVirtualizer({
    count: items.length,
    getScrollElement: () => scrollRef.current,
    estimateSize: rowHeight,
    overscan: 4,
    // Renders the list again only when the range of rows in view changes or
    // scrolling starts or stops, not at every scroll position. The rows are
    // not registered with the virtualizer, so it moves none of them itself.
    directDomUpdates: true,
  });
  const latestOnOpen = useRef(onOpen);
  latestOnOpen.current = onOpen;
  const open = useCallback((item: ListItem) => latestOnOpen.current(item), []);

  const untitled = t('note.untitled');
  const pinned = t('nav.pinned');

  return (
    <div ref={scrollRef} className="quillmere-list">
      {items.length === 0 ? (
        emptyText !== null && <p className="quillmere-list-empty">{emptyText}</p>
      ) : (
        <div className="quillmere-list-rows" role="list" style={{ height: virtualizer.getTotalSize() }}>
          {virtualizer.getVirtualItems().map((row) => {
            const item = items.at(row.index);
            return (
              <NoteRow
                key={items.idAt(row.index)}
                item={item}
                start={row.start}
                selected={item.id === selectedId}
                onOpen={open}
                untitled={untitled}
                pinned={pinned}
                bcp47={bcp47}
              />
            );
          })}
        </div>
      )}
    </div>
  );
}
