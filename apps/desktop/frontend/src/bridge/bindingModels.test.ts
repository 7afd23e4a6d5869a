import { describe, expect, it } from 'vitest';
import { ListItem, Note, StorageInfo } from './bindingModels';

describe('createFrom', () => {
  it('does read a record from JSON text and treat a null list as empty', () => {
    const note = Note.createFrom(
      '{"id":"n1","title":"Standup","noteDate":"2024-05-01T09:00:00Z","createdAt":"c","updatedAt":"u","body":"","isPinned":true,"participants":null}',
    );

    expect(note).toBeInstanceOf(Note);
    expect({ ...note }).toEqual({
      id: 'n1',
      title: 'Standup',
      noteDate: '2024-05-01T09:00:00Z',
      createdAt: 'c',
      updatedAt: 'u',
      body: '',
      isPinned: true,
      participants: [],
    });
  });

  it('does read a record from an object and ignore keys it does not know', () => {
    const item = ListItem.createFrom({ id: 'n2', lineCount: 3, isTrashed: true, participants: ['Ada'], extra: 1 });
    const storage = StorageInfo.createFrom({ dataDirectory: '/d', isCustom: true });

    expect(item).toMatchObject({ id: 'n2', lineCount: 3, isTrashed: true, isPinned: false, participants: ['Ada'] });
    expect(item).not.toHaveProperty('extra');
    expect(storage).toMatchObject({ dataDirectory: '/d', databasePath: '', isCustom: true });
  });
});
