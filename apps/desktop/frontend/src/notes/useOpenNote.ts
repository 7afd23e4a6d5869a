import { useCallback, useRef, useState } from 'react';
import { CreateNote, GetNote, RestoreNote, SetNotePinned, TrashNote } from '../bridge/appBridge';
import type { ListItem, Note } from '../bridge/bindingModels';
import { flushPendingSaves } from '../saves/saveFlushRegistry';

export type NoteMode = 'read' | 'edit';

export interface OpenNote {
  note: Note;
  /** Opened from the trash: it can only be read and restored. */
  trashed: boolean;
  mode: NoteMode;
}

export interface OpenNoteState {
  open: OpenNote | null;
  openNote: (item: ListItem) => void;
  createNote: () => void;
  startEditing: () => void;
  backToReading: () => void;
  togglePinned: () => void;
  moveToTrash: () => void;
  restore: () => void;
  /** A save of this note was written; a read view of it shows the stored note again. */
  noteSaved: (noteId: string) => void;
}

// The failed save shows its own banner; the action goes on.
async function writePendingSaves(): Promise<void> {
  try {
    await flushPendingSaves();
  } catch {
    // Shown in the save banner already.
  }
}

/** The note in the note column and what the user can do with it. */
export function useOpenNote(onNotesChanged: (created?: boolean) => void): OpenNoteState {
  const [open, setOpen] = useState<OpenNote | null>(null);
  const openRef = useRef(open);
  openRef.current = open;
  // The last note asked for wins when answers come back out of order.
  const ticket = useRef(0);

  const show = useCallback(async (id: string, trashed: boolean, mode: NoteMode) => {
    const mine = ++ticket.current;
    // Pending edits first, so the note read back holds them.
    await writePendingSaves();
    try {
      const note = await GetNote(id);
      if (mine === ticket.current) {
        setOpen({ note, trashed, mode });
      }
    } catch (error) {
      console.error('open note failed', error);
    }
  }, []);

  const openNote = useCallback((item: ListItem) => void show(item.id, item.isTrashed, 'read'), [show]);

  const createNote = useCallback(async () => {
    const mine = ++ticket.current;
    try {
      const note = await CreateNote();
      if (mine === ticket.current) {
        setOpen({ note, trashed: false, mode: 'edit' });
      }
      onNotesChanged(true);
    } catch (error) {
      console.error('create note failed', error);
    }
  }, [onNotesChanged]);

  const startEditing = useCallback(() => {
    setOpen((current) => (current && !current.trashed ? { ...current, mode: 'edit' } : current));
  }, []);

  const backToReading = useCallback(async () => {
    const current = openRef.current;
    if (!current) {
      return;
    }
    try {
      await flushPendingSaves();
    } catch {
      // Stay in the edit view, where the unsaved text still is; the banner tells why.
      return;
    }
    await show(current.note.id, current.trashed, 'read');
  }, [show]);

  // Pin, trash and restore: console-only failures, and the list follows a success.
  const changeOpenNote = useCallback(
    async (failure: string, change: (current: OpenNote) => Promise<void>) => {
      const current = openRef.current;
      if (!current) {
        return;
      }
      try {
        await change(current);
        onNotesChanged();
      } catch (error) {
        console.error(failure, error);
      }
    },
    [onNotesChanged],
  );

  const togglePinned = () =>
    changeOpenNote('pin note failed', async (current) => {
      const note = await SetNotePinned(current.note.id, !current.note.isPinned);
      setOpen((latest) => (latest?.note.id === note.id ? { ...latest, note } : latest));
    });

  const moveToTrash = () =>
    changeOpenNote('trash note failed', async (current) => {
      // A note in the trash takes no more edits.
      await writePendingSaves();
      await TrashNote(current.note.id);
      setOpen((latest) => (latest?.note.id === current.note.id ? null : latest));
    });

  const restore = () =>
    changeOpenNote('restore note failed', async (current) => {
      const note = await RestoreNote(current.note.id);
      setOpen((latest) => (latest?.note.id === note.id ? { note, trashed: false, mode: 'read' } : latest));
    });

  // The edit view writes what is still pending as it goes, after the read
  // view has already read the note: read it once more, or the read view (and
  // an edit view opened from it) would show the older text.
  const noteSaved = useCallback((noteId: string) => {
    const current = openRef.current;
    if (current?.note.id !== noteId || current.mode !== 'read') {
      return;
    }
    GetNote(noteId)
      .then((note) =>
        setOpen((latest) => (latest?.note.id === note.id && latest.mode === 'read' ? { ...latest, note } : latest)),
      )
      .catch((error: unknown) => console.error('open note failed', error));
  }, []);

  return {
    open,
    openNote,
    createNote: () => void createNote(),
    startEditing,
    backToReading: () => void backToReading(),
    togglePinned: () => void togglePinned(),
    moveToTrash: () => void moveToTrash(),
    restore: () => void restore(),
    noteSaved,
  };
}
