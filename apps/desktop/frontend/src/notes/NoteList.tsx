import { useVirtualizer } from '@tanstack/react-virtual';
import { Pin } from 'lucide-react';
import { useLayoutEffect, useRef } from 'react';
import type { ListItem } from '../bridge/bindingModels';
import { useI18n } from '../context/LocaleProvider';
import { formatNoteDate } from './noteDate';

/** Every row has this height, so the list can place rows it has not drawn. */
export const ROW_HEIGHT = 84;

export interface NoteListProps {
  items: ListItem[];
  selectedId: string | null;
  onOpen: (item: ListItem) => void;
  /** Shown instead of rows when there are none; null while there is nothing to tell yet. */
  emptyText: string | null;
  /** Names what the rows are (view and search); other rows than before start at the top. */
  scrollKey?: string;
}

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
  const virtualizer = useVirtualizer({
    count: items.length,
    getScrollElement: () => scrollRef.current,
    estimateSize: () => ROW_HEIGHT,
    getItemKey: (index) => items[index].id,
    overscan: 4,
  });

  return (
    <div ref={scrollRef} className="quillmere-list">
      {items.length === 0 ? (
        emptyText !== null && <p className="quillmere-list-empty">{emptyText}</p>
      ) : (
        <div className="quillmere-list-rows" role="list" style={{ height: virtualizer.getTotalSize() }}>
          {virtualizer.getVirtualItems().map((row) => {
            const item = items[row.index];
            return (
              <div
                key={row.key}
                role="listitem"
                className="quillmere-list-slot"
                style={{ height: ROW_HEIGHT, transform: `translateY(${row.start}px)` }}
              >
                <button
                  type="button"
                  className="quillmere-list-row"
                  aria-current={item.id === selectedId ? 'true' : undefined}
                  onClick={() => onOpen(item)}
                >
                  <span className="quillmere-list-row-head">
                    <span className={item.title ? 'quillmere-list-row-title' : 'quillmere-list-row-title quillmere-untitled'}>
                      {item.title || t('note.untitled')}
                    </span>
                    {item.isPinned && <Pin size={13} className="quillmere-list-row-pin" aria-label={t('nav.pinned')} />}
                  </span>
                  <span className="quillmere-list-row-preview">{item.preview}</span>
                  <span className="quillmere-list-row-date">{formatNoteDate(item.noteDate, bcp47)}</span>
                </button>
              </div>
            );
          })}
        </div>
      )}
    </div>
  );
}
