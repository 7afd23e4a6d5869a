import { FileText, Pin, Plus, Search, Trash2 } from 'lucide-react';
import type { ReactNode } from 'react';
import type { ListItem } from '../bridge/bindingModels';
import { useI18n } from '../context/LocaleProvider';
import type { MessageKey } from '../i18n/translate';
import { Button } from '../kit/Button';
import { TextField } from '../kit/TextField';
import { NoteList } from './NoteList';
import type { ListView, NoteListState } from './useNoteList';

const VIEWS: Array<{ view: ListView; label: MessageKey; empty: MessageKey; icon: ReactNode }> = [
  { view: 'notes', label: 'nav.notes', empty: 'list.empty', icon: <FileText size={16} aria-hidden /> },
  { view: 'pinned', label: 'nav.pinned', empty: 'list.emptyPinned', icon: <Pin size={16} aria-hidden /> },
  { view: 'trash', label: 'nav.trash', empty: 'list.emptyTrash', icon: <Trash2 size={16} aria-hidden /> },
];

export interface SideColumnProps {
  list: NoteListState;
  selectedId: string | null;
  onOpen: (item: ListItem) => void;
  onCreate: () => void;
}

/** The views with their counts, the new-note button, the search field and the notes list. */
export function SideColumn({ list, selectedId, onOpen, onCreate }: SideColumnProps) {
  const { t } = useI18n();
  // The empty text is about the rows shown, which follow a view change only when they come.
  const listed = VIEWS.find(({ view }) => view === list.listedView)!;

  return (
    <aside className="quillmere-side">
      <div className="quillmere-side-head">
        <span className="quillmere-brand">quillmere</span>
        <Button variant="solid" size="sm" onClick={onCreate}>
          <Plus size={16} aria-hidden />
          {t('nav.newNote')}
        </Button>
      </div>
      <nav className="quillmere-nav" aria-label={t('nav.views')}>
        {VIEWS.map(({ view, label, icon }) => (
          <button
            key={view}
            type="button"
            className="quillmere-nav-item"
            aria-current={view === list.view ? 'page' : undefined}
            onClick={() => list.setView(view)}
          >
            {icon}
            <span className="quillmere-nav-label">{t(label)}</span>
            <span className="quillmere-badge">{list.counts[view]}</span>
          </button>
        ))}
      </nav>
      <TextField
        className="quillmere-search"
        type="search"
        label={t('list.search')}
        hideLabel
        placeholder={t('list.search')}
        icon={<Search size={15} />}
        value={list.query}
        onValueChange={list.setQuery}
      />
      <NoteList
        items={list.items}
        selectedId={selectedId}
        onOpen={onOpen}
        emptyText={!list.loaded ? null : list.listedQuery.trim() ? t('list.noMatches') : t(listed.empty)}
        scrollKey={`${list.listedView}\n${list.listedQuery}`}
      />
    </aside>
  );
}
