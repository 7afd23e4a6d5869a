import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi, type Mock } from 'vitest';
import { App } from './App';
import { SAVE_FLUSH_EVENT } from './hooks/useSaveFlushBridge';
import { LocaleProvider } from './context/LocaleProvider';
import { installFakeShell } from './test/fakeShell';
import { chooseFromMenu } from './test/menus';

// The editor and the read view have their own tests; here they only show what they get.
vi.mock('./editor/NoteEditor', () => ({
  NoteEditor: ({ body, onPictureError }: { body: string; onPictureError: () => void }) => {
    if (body === 'unreadable') {
      throw new Error('unknown node type');
    }
    return (
      <div data-testid="editor">
        {body}
        <button onClick={onPictureError}>a picture fails</button>
      </div>
    );
  },
}));
vi.mock('./notes/NoteReadView', () => ({
  NoteReadView: ({ body }: { body: string }) => <div data-testid="read-view">{body}</div>,
}));

// jsdom lays nothing out; give the list room for its rows.
function giveTheListRoom() {
  vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockImplementation(function (this: HTMLElement) {
    return this.classList.contains('quillmere-list') ? 600 : 0;
  });
}

type Method = Mock<(...args: unknown[]) => Promise<unknown>>;

const created = {
  id: 'n1',
  title: '',
  noteDate: '2024-05-01T09:00:00Z',
  createdAt: '2024-05-01T09:00:00Z',
  updatedAt: '2024-05-01T09:00:00Z',
  body: '',
  isPinned: false,
  participants: [],
};

describe('App', () => {
  let stored: { title: string };
  let methods: Record<string, Method>;
  let shell: ReturnType<typeof installFakeShell>;

  beforeEach(() => {
    stored = { title: '' };
    const row = () => ({ ...created, preview: '', lineCount: 0, isTrashed: false, title: stored.title });
    methods = {
      GetLanguage: vi.fn(() => Promise.resolve('en')),
      ListNotes: vi.fn(() => Promise.resolve(stored.title ? [row()] : [])),
      GetNavCounts: vi.fn(() => Promise.resolve({ notes: stored.title ? 1 : 0, pinned: 0, trash: 0 })),
      CreateNote: vi.fn(() => Promise.resolve(created)),
      GetNote: vi.fn(() => Promise.resolve({ ...created, title: stored.title })),
      ListParticipantNames: vi.fn(() => Promise.resolve([])),
      SaveNoteTitle: vi.fn((_id, title) => {
        stored.title = title as string;
        return Promise.resolve(null);
      }),
    };
    shell = installFakeShell(methods);
    vi.spyOn(console, 'error').mockImplementation(() => {});
  });

  afterEach(() => {
    vi.restoreAllMocks();
  });

  async function createNoteAndType(title: string) {
    render(
      <LocaleProvider>
        <App />
      </LocaleProvider>,
    );
    fireEvent.click(await screen.findByRole('button', { name: 'New note' }));
    const field = await screen.findByLabelText('Title');
    expect(document.activeElement).toBe(field);
    fireEvent.change(field, { target: { value: title } });
  }

  it('does save the title after the delay, then list and count the notes again', async () => {
    await createNoteAndType('Groceries');
    const listed = methods.ListNotes.mock.calls.length;
    expect(methods.SaveNoteTitle).not.toHaveBeenCalled();

    await waitFor(() => expect(methods.SaveNoteTitle).toHaveBeenCalledWith('n1', 'Groceries'));
    const nav = screen.getByRole('navigation');
    await waitFor(() => expect(within(nav).getByRole('button', { name: /Notes/ }).textContent).toBe('Notes1'));
    expect(methods.ListNotes.mock.calls.length).toBeGreaterThan(listed);
    expect(methods.ListNotes).toHaveBeenLastCalledWith('all', '');
  });

  it('does write the pending title before the back button shows the read view', async () => {
    await createNoteAndType('Standup');
    fireEvent.click(screen.getByRole('button', { name: 'Back' }));

    await screen.findByTestId('read-view');
    expect(methods.SaveNoteTitle).toHaveBeenCalledWith('n1', 'Standup');
    expect(methods.SaveNoteTitle.mock.invocationCallOrder[0]).toBeLessThan(
      methods.GetNote.mock.invocationCallOrder[0],
    );
    expect(screen.getByRole('heading', { name: 'Standup' })).toBeTruthy();
  });

  it('does save a name still being typed, with the title, when the window closes', async () => {
    methods.SetNoteParticipants = vi.fn(() => Promise.resolve(null));
    methods.NotifySaveFlushDone = vi.fn(() => Promise.resolve(null));
    await createNoteAndType('Standup');
    const names = screen.getByLabelText('Participants');
    names.focus();
    fireEvent.change(names, { target: { value: 'Zoe' } });

    shell.emit(SAVE_FLUSH_EVENT);

    await waitFor(() => expect(methods.NotifySaveFlushDone).toHaveBeenCalledTimes(1));
    expect(methods.SetNoteParticipants).toHaveBeenCalledWith('n1', ['Zoe']);
    expect(methods.SaveNoteTitle).toHaveBeenCalledWith('n1', 'Standup');
    expect(methods.SetNoteParticipants.mock.invocationCallOrder[0]).toBeLessThan(
      methods.NotifySaveFlushDone.mock.invocationCallOrder[0],
    );
  });

  it('does answer the close once the writes are done, without waiting for the list and counts still loading', async () => {
    methods.NotifySaveFlushDone = vi.fn(() => Promise.resolve(null));
    await createNoteAndType('Standup');
    await waitFor(() => expect(methods.ListNotes).toHaveBeenCalled());
    // From here on the list and the counts never answer.
    methods.ListNotes.mockImplementation(() => new Promise(() => {}));
    methods.GetNavCounts.mockImplementation(() => new Promise(() => {}));
    fireEvent.click(screen.getByRole('button', { name: /Trash/ }));
    await waitFor(() => expect(methods.ListNotes).toHaveBeenLastCalledWith('trash', ''));

    shell.emit(SAVE_FLUSH_EVENT);

    await waitFor(() => expect(methods.NotifySaveFlushDone).toHaveBeenCalledTimes(1));
    expect(methods.SaveNoteTitle).toHaveBeenCalledWith('n1', 'Standup');
  });

  it('does show, after Back, what the edit view wrote while the note was being read', async () => {
    await createNoteAndType('Stand');
    // The read view's read of the note waits; meanwhile one more change arrives.
    let answer = () => {};
    methods.GetNote.mockImplementationOnce(() => {
      const read = { ...created, title: stored.title };
      return new Promise((resolve) => {
        answer = () => resolve(read);
      });
    });
    fireEvent.click(screen.getByRole('button', { name: 'Back' }));
    await waitFor(() => expect(methods.GetNote).toHaveBeenCalledTimes(1));
    fireEvent.change(screen.getByLabelText('Title'), { target: { value: 'Standup' } });
    await act(async () => answer());

    expect(await screen.findByRole('heading', { name: 'Standup' })).toBeTruthy();
    expect(stored.title).toBe('Standup');
    fireEvent.click(screen.getByRole('button', { name: 'Edit' }));
    expect((screen.getByLabelText('Title') as HTMLInputElement).value).toBe('Standup');
  });

  it('does show a failed save in a banner that can be dismissed, and stay in the edit view', async () => {
    methods.SaveNoteTitle.mockRejectedValue(new Error('note not found'));
    await createNoteAndType('Lost');
    fireEvent.click(screen.getByRole('button', { name: 'Back' }));

    const banner = await screen.findByRole('alert');
    expect(banner.textContent).toBe('note not found');
    expect(screen.getByLabelText('Title')).toBeTruthy();
    expect(methods.GetNote).not.toHaveBeenCalled();

    await act(async () => fireEvent.click(within(banner).getByRole('button', { name: 'Dismiss' })));
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('does not call the list empty before its first rows have come', async () => {
    let answer: (rows: unknown[]) => void = () => {};
    methods.ListNotes.mockImplementation(() => new Promise((resolve) => (answer = resolve)));
    methods.GetNavCounts.mockResolvedValue({ notes: 100_000, pinned: 0, trash: 0 });
    render(
      <LocaleProvider>
        <App />
      </LocaleProvider>,
    );
    await screen.findByText('100000');
    expect(screen.queryByText('No notes yet')).toBeNull();

    await act(async () => answer([]));
    expect(screen.getByText('No notes yet')).toBeTruthy();
  });

  it('does move the open note to the trash, and restore it from the trash view', async () => {
    giveTheListRoom();
    let trashed = false;
    const row = { ...created, title: 'Receipts', preview: '', lineCount: 0, isTrashed: false };
    methods.ListNotes.mockImplementation((view) =>
      Promise.resolve((view === 'trash') === trashed ? [{ ...row, isTrashed: trashed }] : []),
    );
    methods.GetNote.mockResolvedValue({ ...created, title: 'Receipts' });
    methods.TrashNote = vi.fn(() => {
      trashed = true;
      return Promise.resolve(null);
    });
    methods.RestoreNote = vi.fn(() => {
      trashed = false;
      return Promise.resolve({ ...created, title: 'Receipts' });
    });
    render(
      <LocaleProvider>
        <App />
      </LocaleProvider>,
    );

    fireEvent.click(await screen.findByText('Receipts'));
    fireEvent.click(await screen.findByRole('button', { name: 'Move to trash' }));
    await screen.findByText('Choose a note from the list, or create a new one.');
    expect(methods.TrashNote).toHaveBeenCalledWith('n1');

    fireEvent.click(screen.getByRole('button', { name: /Trash/ }));
    fireEvent.click(await screen.findByText('Receipts'));
    const restore = await screen.findByRole('button', { name: 'Restore' });
    // A note in the trash is only read and restored.
    expect(screen.queryByRole('button', { name: 'Export' })).toBeNull();
    fireEvent.click(restore);
    await screen.findByText('The trash is empty');
    expect(methods.RestoreNote).toHaveBeenCalledWith('n1');
    expect(screen.getByRole('button', { name: 'Edit' })).toBeTruthy();
  });

  it('does show an unreadable body in place of the edit view and keep the rest of the page', async () => {
    methods.CreateNote.mockResolvedValue({ ...created, body: 'unreadable' });
    render(
      <LocaleProvider>
        <App />
      </LocaleProvider>,
    );
    fireEvent.click(await screen.findByRole('button', { name: 'New note' }));

    expect(await screen.findByText('This note could not be displayed.')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'New note' })).toBeTruthy();
    expect(console.error).toHaveBeenCalledWith('edit note failed', expect.any(Error));
  });

  it('does write the pending title before the edit view exports the note', async () => {
    methods.ExportNote = vi.fn(() => Promise.resolve(null));
    await createNoteAndType('Agenda');
    await chooseFromMenu('Export', 'export-md');

    await waitFor(() => expect(methods.ExportNote).toHaveBeenCalledWith('n1', 'md'));
    expect(methods.SaveNoteTitle).toHaveBeenCalledWith('n1', 'Agenda');
    expect(methods.SaveNoteTitle.mock.invocationCallOrder[0]).toBeLessThan(methods.ExportNote.mock.invocationCallOrder[0]);
  });

  it('does export nothing when the pending save fails, and show why in the note column', async () => {
    methods.ExportNote = vi.fn(() => Promise.resolve(null));
    // The write fails only once Export is chosen, so the export meets it
    // pending or running, however long the steps before took.
    const failWrites: Array<() => void> = [];
    methods.SaveNoteTitle.mockImplementation(
      () => new Promise((_resolve, reject) => failWrites.push(() => reject(new Error('write title: disk I/O error')))),
    );
    await createNoteAndType('Agenda');
    await chooseFromMenu('Export', 'export-md');
    await waitFor(() => expect(failWrites.length).toBeGreaterThan(0));
    await act(async () => failWrites.forEach((fail) => fail()));

    const banners = await screen.findAllByRole('alert');
    expect(banners.map((banner) => banner.textContent)).toEqual(['write title: disk I/O error']);
    expect(methods.ExportNote).not.toHaveBeenCalled();
    expect(console.error).toHaveBeenCalledWith('export note failed', expect.any(Error));
  });

  it.each([
    ['show the failure text until it is dismissed', 'write export file: No space left on device'],
    ['show no banner for a failure with an empty text', ''],
  ])('does, for a failed export of the read view, %s', async (_case, failure) => {
    methods.ExportNote = vi.fn(() => Promise.reject(new Error(failure)));
    methods.ListNotes.mockResolvedValue([{ ...created, title: 'Budget', preview: '', lineCount: 0, isTrashed: false }]);
    methods.GetNote.mockResolvedValue({ ...created, title: 'Budget' });
    giveTheListRoom();
    render(
      <LocaleProvider>
        <App />
      </LocaleProvider>,
    );
    fireEvent.click(await screen.findByText('Budget'));
    await screen.findByTestId('read-view');
    await chooseFromMenu('Export', 'export-txt');
    await waitFor(() => expect(console.error).toHaveBeenCalledWith('export note failed', expect.any(Error)));

    if (failure === '') {
      expect(screen.queryByRole('alert')).toBeNull();
      return;
    }
    const banner = screen.getByRole('alert');
    expect(banner.textContent).toBe(failure);
    await act(async () => fireEvent.click(within(banner).getByRole('button', { name: 'Dismiss' })));
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('does show a picture that could not be inserted in the note column, until it is dismissed', async () => {
    await createNoteAndType('Trip');
    fireEvent.click(screen.getByRole('button', { name: 'a picture fails' }));

    const banner = await screen.findByRole('alert');
    expect(banner.textContent).toBe('Image could not be loaded');
    await act(async () => fireEvent.click(within(banner).getByRole('button', { name: 'Dismiss' })));
    expect(screen.queryByRole('alert')).toBeNull();
  });
});
