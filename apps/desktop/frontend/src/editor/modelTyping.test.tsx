import { act } from '@testing-library/react';
import { $getRoot, $isTextNode, BEFORE_INPUT_COMMAND, UNDO_COMMAND } from 'lexical';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { installEditorShell, pageEditor, renderInPage, update } from '../test/editorTestUtils';
import { NoteEditor } from './NoteEditor';

const text = (value: string) => ({ detail: 0, format: 0, mode: 'normal', style: '', text: value, type: 'text', version: 1 });
const BODY = JSON.stringify({
  root: {
    children: [{ children: [text('abc')], direction: 'ltr', format: '', indent: 0, textFormat: 0, textStyle: '', type: 'paragraph', version: 1 }],
    direction: null,
    format: '',
    indent: 0,
    type: 'root',
    version: 1,
  },
});

beforeEach(() => {
  installEditorShell({ ListBlockHighlightColors: vi.fn(async () => []) });
});

describe('typing in the note editor', () => {
  it.each([
    ['at the end of the text', 3, 3, 'abcx'],
    ['inside the text', 1, 1, 'axbc'],
    ['over a selection', 1, 2, 'axc'],
  ])('puts a character typed %s into the document once, and the web view inserts nothing', async (_, from, to, expected) => {
    await renderInPage(<NoteEditor noteId="note-1" body={BODY} onChange={vi.fn()} />);
    const editor = pageEditor();
    await update(editor, () => {
      const node = $getRoot().getAllTextNodes()[0];
      if ($isTextNode(node)) {
        node.select(from, to);
      }
    });

    const typed = new InputEvent('beforeinput', { inputType: 'insertText', data: 'x', cancelable: true });
    await act(async () => {
      editor.update(() => editor.dispatchCommand(BEFORE_INPUT_COMMAND, typed), { discrete: true });
    });

    expect(typed.defaultPrevented).toBe(true);
    expect(editor.getEditorState().read(() => $getRoot().getTextContent())).toBe(expected);
  });

  it('groups quickly typed characters into one step of undo, as before', async () => {
    await renderInPage(<NoteEditor noteId="note-1" body={BODY} onChange={vi.fn()} />);
    const editor = pageEditor();
    await update(editor, () => {
      $getRoot().getAllTextNodes()[0]?.select(3, 3);
    });

    for (const character of 'xyz') {
      const typed = new InputEvent('beforeinput', { inputType: 'insertText', data: character, cancelable: true });
      await act(async () => {
        editor.update(() => editor.dispatchCommand(BEFORE_INPUT_COMMAND, typed), { discrete: true });
      });
    }
    expect(editor.getEditorState().read(() => $getRoot().getTextContent())).toBe('abcxyz');
    await act(async () => {
      editor.dispatchCommand(UNDO_COMMAND, undefined);
    });

    expect(editor.getEditorState().read(() => $getRoot().getTextContent())).toBe('abc');
  });

  it("leaves a replacement the web view proposes at the caret (a correction) to the editor's own handling", async () => {
    await renderInPage(<NoteEditor noteId="note-1" body={BODY} onChange={vi.fn()} />);
    const editor = pageEditor();
    await update(editor, () => {
      $getRoot().getAllTextNodes()[0]?.select(3, 3);
    });
    const domText = editor.getRootElement()?.querySelector('span')?.firstChild;
    if (!domText) {
      throw new Error('no text in the editor');
    }

    const corrected = new InputEvent('beforeinput', { inputType: 'insertText', data: 'x', cancelable: true });
    const replaced = new StaticRange({ startContainer: domText, startOffset: 1, endContainer: domText, endOffset: 3 });
    corrected.getTargetRanges = () => [replaced];
    await act(async () => {
      editor.update(() => editor.dispatchCommand(BEFORE_INPUT_COMMAND, corrected), { discrete: true });
    });

    // The editor's handling reads the range: "bc" becomes "x".
    expect(editor.getEditorState().read(() => $getRoot().getTextContent())).toBe('ax');
  });
});
