import { createContext, useContext, type ReactNode } from 'react';

interface NoteImagesValue {
  /** The note whose image folder the shown pictures are read from. */
  noteId: string;
}

const NoteImagesContext = createContext<NoteImagesValue | null>(null);

export function NoteImagesProvider({ noteId, children }: { noteId: string; children: ReactNode }) {
  return <NoteImagesContext.Provider value={{ noteId }}>{children}</NoteImagesContext.Provider>;
}

export function useNoteImages(): NoteImagesValue {
  const value = useContext(NoteImagesContext);
  if (value === null) {
    throw new Error('useNoteImages must be used within NoteImagesProvider');
  }
  return value;
}
