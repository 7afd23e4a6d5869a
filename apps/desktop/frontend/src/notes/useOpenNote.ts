import { useCallback, useReducer, useRef } from 'react';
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

/** What happened to the open note: most are answers of the backend, which may come after the user has moved on. */
export type OpenNoteEvent =
  | { type: 'shown'; open: OpenNote }
  | { type: 'editing' }
  | { type: 'pinChanged'; note: Note }
  | { type: 'trashed'; noteId: string }
  | { type: 'restored'; note: Note }
  | { type: 'readAgain'; note: Note };

// An answer about a note that is no longer open changes nothing.
export function openNoteReducer(open: OpenNote | null, event: OpenNoteEvent): OpenNote | null {
  const isOpen = (noteId: string) => open?.note.id === noteId;
  switch (event.type) {
    case 'shown':
      return event.open;
    case 'editing':
      return open && !open.trashed ? { ...open, mode: 'edit' } : open;
    case 'pinChanged':
      return open && isOpen(event.note.id) ? { ...open, note: event.note } : open;
    case 'trashed':
      return isOpen(event.noteId) ? null : open;
    case 'restored':
      return isOpen(event.note.id) ? { note: event.note, trashed: false, mode: 'read' } : open;
    case 'readAgain':
      return open?.mode === 'read' && isOpen(event.note.id) ? { ...open, note: event.note } : open;
  }
}

// The failed save shows its own banner; the action goes on.
async function writePendingSaves(): Promise<void> {
  try {
    await flushPendingSaves();
  } catch {
    // Shown in the save banner already.
  }
}

/**
 * Numbers the requests for a note to show: the last one asked for wins when
 * answers come back out of order. Each call starts a request and returns
 * whether it is still the latest.
 */
function useLatestRequest(): () => () => boolean {
  const ticket = useRef(0);
  return useCallback(() => {
    const mine = ++ticket.current;
    return () => mine === ticket.current;
  }, []);
}

/** The note in the note column and what the user can do with it. */
export function useOpenNote(onNotesChanged: (created?: boolean) => void): OpenNoteState {
  const [open, dispatch] = useReducer(openNoteReducer, null);
  const openRef = useRef(open);
  openRef.current = open;
  const request = useLatestRequest();

  const show = useCallback(
    async (id: string, trashed: boolean, mode: NoteMode) => {
      const isLatest = request();
      // Pending edits first, so the note read back holds them.
      await writePendingSaves();
      try {
        const note = await GetNote(id);
        if (isLatest()) {
          dispatch({ type: 'shown', open: { note, trashed, mode } });
        }
      } catch (error) {
        console.error('open note failed', error);
      }
    },
    [request],
  );

  const openNote = useCallback((item: ListItem) => void show(item.id, item.isTrashed, 'read'), [show]);

  const createNote = async () => {
    const isLatest = request();
    try {
      const note = await CreateNote();
      if (isLatest()) {
        dispatch({ type: 'shown', open: { note, trashed: false, mode: 'edit' } });
      }
      onNotesChanged(true);
    } catch (error) {
      console.error('create note failed', error);
    }
  };

  const startEditing = useCallback(() => dispatch({ type: 'editing' }), []);

  const backToReading = async () => {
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
  };

  // Pin, trash and restore: console-only failures, and the list follows a success.
  const changeOpenNote = async (failure: string, change: (current: OpenNote) => Promise<OpenNoteEvent>) => {
    const current = openRef.current;
    if (!current) {
      return;
    }
    try {
      dispatch(await change(current));
      onNotesChanged();
    } catch (error) {
      console.error(failure, error);
    }
  };

  const togglePinned = () =>
    changeOpenNote('pin note failed', async ({ note }) => ({
      type: 'pinChanged',
      note: await SetNotePinned(note.id, !note.isPinned),
    }));

  const moveToTrash = () =>
    changeOpenNote('trash note failed', async ({ note }) => {
      // A note in the trash takes no more edits.
      await writePendingSaves();
      await TrashNote(note.id);
      return { type: 'trashed', noteId: note.id };
    });

  const restore = () =>
    changeOpenNote('restore note failed', async ({ note }) => ({ type: 'restored', note: await RestoreNote(note.id) }));

  // The edit view writes what is still pending as it goes, after the read
  // view has already read the note: read it once more, or the read view (and
  // an edit view opened from it) would show the older text.
  const noteSaved = useCallback((noteId: string) => {
    const current = openRef.current;
    if (current?.note.id !== noteId || current.mode !== 'read') {
      return;
    }
    GetNote(noteId)
      .then((note) => dispatch({ type: 'readAgain', note }))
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
