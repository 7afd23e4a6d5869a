import { act, fireEvent, screen } from '@testing-library/react';
import { $getRoot, $getSelection, $isRangeSelection, BEFORE_INPUT_COMMAND } from 'lexical';
import { beforeEach, describe, expect, it, vi, type Mock } from 'vitest';
import type { Note } from '../bridge/bindingModels';
import { SaveStatusProvider } from '../context/SaveStatusProvider';
import { flushPendingSaves } from '../saves/saveFlushRegistry';
import { installEditorShell, pageEditor, renderInPage, update } from '../test/editorTestUtils';
import { NoteEditView } from './NoteEditView';

const paragraph = (text: string) =>
  `{"children":[{"detail":0,"format":0,"mode":"normal","style":"","text":"${text}","type":"text","version":1}],"direction":"ltr","format":"","indent":0,"textFormat":0,"textStyle":"","type":"paragraph","version":1}`;

const note: Note = {
  id: 'n1',
  title: 'Walk',
  noteDate: '2024-05-01T09:00:00Z',
  createdAt: '2024-05-01T09:00:00Z',
  updatedAt: '2024-05-01T09:00:00Z',
  body: `{"root":{"children":[${paragraph('first')},${paragraph('last')}],"direction":null,"format":"","indent":0,"type":"root","version":1}}`,
  isPinned: false,
  participants: [],
};

// Where the caret stands: the text it is in and its offset there.
function caret(): string {
  return pageEditor()
    .getEditorState()
    .read(() => {
      const selection = $getSelection();
      return $isRangeSelection(selection) ? `${selection.anchor.getNode().getTextContent()}:${selection.anchor.offset}` : 'none';
    });
}

const content = () => document.querySelector<HTMLElement>('[data-lexical-editor]')!;

let SaveNoteBody: Mock<(...args: unknown[]) => Promise<unknown>>;

beforeEach(async () => {
  SaveNoteBody = vi.fn(async () => null);
  installEditorShell({
    ListParticipantNames: vi.fn(async () => []),
    ListBlockHighlightColors: vi.fn(async () => []),
    SaveNoteBody,
  });
  await renderInPage(
    <SaveStatusProvider onSaved={() => {}}>
      <NoteEditView note={note} onPictureError={vi.fn()} />
    </SaveStatusProvider>,
  );
});

describe('NoteEditView', () => {
  it('moves the caret from the title to the start of the body on Enter', async () => {
    const title = screen.getByRole('textbox', { name: 'Title' });
    title.focus();
    await act(async () => {
      fireEvent.keyDown(title, { key: 'Enter' });
    });

    expect(document.activeElement).toBe(content());
    expect(caret()).toBe('first:0');
  });

  it.each([
    { place: 'the body below its last line', target: () => content(), below: true, caret: 'last:4' },
    { place: 'the edit view below the body', target: () => document.querySelector('.quillmere-note-edit')!, below: true, caret: 'last:4' },
    { place: 'the body beside its text', target: () => content(), below: false, caret: 'none' },
    { place: 'the participants field', target: () => screen.getByRole('combobox'), below: true, caret: 'none' },
  ])('puts the caret at the end of the body for a press on $place only', async ({ target, below, caret: expected }) => {
    // jsdom lays nothing out: the last block ends at 100 pixels.
    vi.spyOn(content().lastElementChild!, 'getBoundingClientRect').mockReturnValue(new DOMRect(0, 80, 400, 20));
    await act(async () => {
      fireEvent.mouseDown(target(), { button: 0, clientY: below ? 140 : 90 });
    });

    expect(caret()).toBe(expected);
    if (expected !== 'none') {
      expect(document.activeElement).toBe(content());
    }
  });

  it('puts keys still held for the next frame into the body before a flush writes it', async () => {
    const editor = pageEditor();
    await update(editor, () => $getRoot().selectEnd());
    // Typed faster than frames: held, not yet in the document.
    for (const data of '!?') {
      const typed = new InputEvent('beforeinput', { inputType: 'insertText', data, cancelable: true });
      editor.update(() => editor.dispatchCommand(BEFORE_INPUT_COMMAND, typed), { discrete: true });
    }

    await act(() => flushPendingSaves());

    expect(SaveNoteBody).toHaveBeenCalledTimes(1);
    const [noteId, body] = SaveNoteBody.mock.calls[0] as [string, string];
    expect(noteId).toBe('n1');
    expect(JSON.parse(body).root.children[1].children[0].text).toBe('last!?');
  });
});
