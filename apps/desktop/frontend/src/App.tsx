import { useCallback } from 'react';
import { SaveStatusProvider } from './context/SaveStatusProvider';
import { useSaveFlushBridge } from './hooks/useSaveFlushBridge';
import { NoteColumn } from './notes/NoteColumn';
import { SideColumn } from './notes/SideColumn';
import { useNoteList } from './notes/useNoteList';
import { useOpenNote } from './notes/useOpenNote';

export function App() {
  useSaveFlushBridge();
  const list = useNoteList();
  const { view, setView, reload } = list;
  const onNotesChanged = useCallback(
    (created?: boolean) => {
      // A new note is not in the trash; show the list it is in.
      if (created && view === 'trash') {
        setView('notes');
      }
      reload();
    },
    [view, setView, reload],
  );
  const note = useOpenNote(onNotesChanged);
  const { noteSaved } = note;
  const onSaved = useCallback(
    (noteId: string) => {
      reload();
      noteSaved(noteId);
    },
    [reload, noteSaved],
  );

  return (
    <SaveStatusProvider onSaved={onSaved}>
      <main className="quillmere-app">
        <SideColumn
          list={list}
          selectedId={note.open?.note.id ?? null}
          onOpen={note.openNote}
          onCreate={note.createNote}
        />
        <NoteColumn state={note} />
      </main>
    </SaveStatusProvider>
  );
}
