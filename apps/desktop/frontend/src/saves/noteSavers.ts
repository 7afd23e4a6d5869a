import { SaveNoteBody, SaveNoteDate, SaveNoteTitle, SetNoteParticipants } from '../bridge/appBridge';
import { useDebouncedNoteSave, type DebouncedNoteSave } from './useDebouncedNoteSave';

// One saver per field of the open note, each with its own delay and order.

export function useNoteTitleSave(noteId: string): DebouncedNoteSave<string> {
  return useDebouncedNoteSave(noteId, SaveNoteTitle);
}

/** Takes the date as RFC 3339 text. */
export function useNoteDateSave(noteId: string): DebouncedNoteSave<string> {
  return useDebouncedNoteSave(noteId, SaveNoteDate);
}

export function useNoteParticipantsSave(noteId: string): DebouncedNoteSave<string[]> {
  return useDebouncedNoteSave(noteId, SetNoteParticipants);
}

/** Takes the body document as JSON text; the editor is the only caller. */
export function useNoteBodySave(noteId: string): DebouncedNoteSave<string> {
  return useDebouncedNoteSave(noteId, SaveNoteBody);
}
