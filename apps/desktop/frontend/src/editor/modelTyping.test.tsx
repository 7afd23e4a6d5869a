import { act } from '@testing-library/react';
import { $getRoot, BEFORE_INPUT_COMMAND, type LexicalEditor, UNDO_COMMAND } from 'lexical';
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

// One beforeinput of typed text, as the web view sends it; the target range, if any, is what it proposes to replace.
function type(editor: LexicalEditor, data: string, target?: StaticRange): InputEvent {
  const typed = new InputEvent('beforeinput', { inputType: 'insertText', data, cancelable: true });
  if (target !== undefined) {
    typed.getTargetRanges = () => [target];
  }
  editor.update(() => editor.dispatchCommand(BEFORE_INPUT_COMMAND, typed), { discrete: true });
  return typed;
}

async function nextFrame(): Promise<void> {
  await act(async () => {
    await new Promise((resolve) => requestAnimationFrame(resolve));
  });
}

const textOf = (editor: LexicalEditor) => editor.getEditorState().read(() => $getRoot().getTextContent());

async function editorAt(from: number, to = from): Promise<LexicalEditor> {
  await renderInPage(<NoteEditor noteId="note-1" body={BODY} onChange={vi.fn()} onPictureError={vi.fn()} />);
  const editor = pageEditor();
  await update(editor, () => {
    $getRoot().getAllTextNodes()[0]?.select(from, to);
  });
  return editor;
}

describe('typing in the note editor', () => {
  it.each([
    ['at the end of the text', 3, 3, 'abcx'],
    ['inside the text', 1, 1, 'axbc'],
    ['over a selection', 1, 2, 'axc'],
  ])('puts a character typed %s into the document once, at the next frame, and the web view inserts nothing', async (_, from, to, expected) => {
    const editor = await editorAt(from, to);

    const typed = type(editor, 'x');
    expect(typed.defaultPrevented).toBe(true);
    expect(textOf(editor)).toBe('abc');
    await nextFrame();

    expect(textOf(editor)).toBe(expected);
  });

  it('puts the keys typed before a frame in together, where they were typed, as one step of undo', async () => {
    const editor = await editorAt(3);

    for (const character of 'xyz') {
      type(editor, character);
    }
    await nextFrame();
    expect(textOf(editor)).toBe('abcxyz');
    await act(async () => {
      editor.dispatchCommand(UNDO_COMMAND, undefined);
    });

    expect(textOf(editor)).toBe('abc');
  });

  it('gives each held key an update of its own, so a Markdown shortcut typed within one frame still applies', async () => {
    await renderInPage(<NoteEditor noteId="note-1" body="" onChange={vi.fn()} onPictureError={vi.fn()} />);
    const editor = pageEditor();
    await update(editor, () => {
      $getRoot().selectStart();
    });

    type(editor, '#');
    type(editor, ' ');
    await nextFrame();

    expect(editor.getEditorState().read(() => $getRoot().getFirstChild()?.getType())).toBe('heading');
  });

  it.each([
    ['another key', (root: HTMLElement) => root.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowLeft', bubbles: true }))],
    ['a space, which may end a format', (root: HTMLElement) => root.dispatchEvent(new KeyboardEvent('keydown', { key: ' ', bubbles: true }))],
    ['a click', (root: HTMLElement) => root.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }))],
    // The press of a click on Back, before its click event runs the flush.
    ['a press outside the editor', () => document.body.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true }))],
    ['leaving the editor', (root: HTMLElement) => root.dispatchEvent(new FocusEvent('focusout', { bubbles: true }))],
    ['composition', (root: HTMLElement) => root.dispatchEvent(new CompositionEvent('compositionstart', { bubbles: true }))],
    ['other input', (root: HTMLElement) => root.dispatchEvent(new InputEvent('beforeinput', { inputType: 'deleteContentBackward', bubbles: true }))],
  ])('puts held keys in before %s is handled', async (_, interrupt) => {
    const editor = await editorAt(3);
    type(editor, 'x');

    await act(async () => {
      interrupt(editor.getRootElement()!);
    });

    expect(textOf(editor)).toBe('abcx');
  });

  it('lets a key that types a letter wait with the held ones', async () => {
    const editor = await editorAt(3);
    type(editor, 'x');

    editor.getRootElement()!.dispatchEvent(new KeyboardEvent('keydown', { key: 'y', bubbles: true }));

    expect(textOf(editor)).toBe('abc');
  });

  it("leaves a replacement the web view proposes at the caret (a correction) to the editor's own handling", async () => {
    const editor = await editorAt(3);
    const domText = editor.getRootElement()?.querySelector('span')?.firstChild;
    if (!domText) {
      throw new Error('no text in the editor');
    }

    type(editor, 'x', new StaticRange({ startContainer: domText, startOffset: 1, endContainer: domText, endOffset: 3 }));
    await nextFrame();

    // The editor's handling reads the range: "bc" becomes "x".
    expect(textOf(editor)).toBe('ax');
  });
});
