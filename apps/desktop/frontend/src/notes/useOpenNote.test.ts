import { describe, expect, it } from 'vitest';
import { Note } from '../bridge/bindingModels';
import { openNoteReducer, type OpenNote, type OpenNoteEvent } from './useOpenNote';

const note = (id: string, title = '') => Note.createFrom({ id, title });
const reading: OpenNote = { note: note('a'), trashed: false, mode: 'read' };
const editing: OpenNote = { ...reading, mode: 'edit' };
const inTrash: OpenNote = { ...reading, trashed: true };
// The open note as the backend answers it after a change.
const changed = note('a', 'changed');

describe('openNoteReducer', () => {
  // Answers come back after the user may have opened another note, or started typing.
  it.each<[string, OpenNote | null, OpenNoteEvent, OpenNote | null]>([
    ['edit a note that is not in the trash', reading, { type: 'editing' }, editing],
    ['only read a note in the trash', inTrash, { type: 'editing' }, inTrash],
    ['take the pinned note while it is open', editing, { type: 'pinChanged', note: changed }, { ...editing, note: changed }],
    ['ignore the pin of a note no longer open', reading, { type: 'pinChanged', note: note('b') }, reading],
    ['close the trashed note', editing, { type: 'trashed', noteId: 'a' }, null],
    ['keep another note open when one is trashed', reading, { type: 'trashed', noteId: 'b' }, reading],
    ['read the restored note', inTrash, { type: 'restored', note: changed }, { ...reading, note: changed }],
    ['ignore the restore of a note no longer open', inTrash, { type: 'restored', note: note('b') }, inTrash],
    ['show the note read again in the read view', reading, { type: 'readAgain', note: changed }, { ...reading, note: changed }],
    ['leave an edit view opened meanwhile as it is', editing, { type: 'readAgain', note: changed }, editing],
    ['ignore any answer when no note is open', null, { type: 'pinChanged', note: note('a') }, null],
  ])('does %s', (_case, open, event, want) => {
    expect(openNoteReducer(open, event)).toEqual(want);
  });

  it('does return the same state when nothing changes, so nothing renders again', () => {
    expect(openNoteReducer(inTrash, { type: 'editing' })).toBe(inTrash);
    expect(openNoteReducer(reading, { type: 'readAgain', note: note('b') })).toBe(reading);
  });
});
