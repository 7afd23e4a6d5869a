import { $createParagraphNode, $createTextNode, $getRoot, $getSelection, $isRangeSelection, PASTE_COMMAND, type LexicalEditor } from 'lexical';
import { describe, expect, it } from 'vitest';
import { headlessNoteEditor } from '../test/editorTestUtils';
import { installFakeShell } from '../test/fakeShell';
import { registerHtmlPaste } from './htmlPaste';

// As copied from a web page, and as the web view hands it to the paste event.
const COPIED = '<p>Rich <b>bold</b> and <i>italic</i>&nbsp;words here</p>';
const REWRITTEN = '<p>Rich\u00a0<b>bold</b>\u00a0and\u00a0<i>italic</i>\u00a0words here</p>';

function pasteEvent(data: Record<string, string>): ClipboardEvent {
  const clipboardData = { types: Object.keys(data), getData: (type: string) => data[type] ?? '', items: [], files: [] };
  return Object.assign(new Event('paste', { cancelable: true }), { clipboardData }) as unknown as ClipboardEvent;
}

// An editor holding "ab", the caret after "a".
function editorWithCaret(): LexicalEditor {
  const editor = headlessNoteEditor();
  editor.update(
    () => {
      const text = $createTextNode('ab');
      $getRoot().append($createParagraphNode().append(text));
      text.select(1, 1);
    },
    { discrete: true },
  );
  registerHtmlPaste(editor);
  return editor;
}

// The text runs of the document, each as its text and format.
const runsOf = (editor: LexicalEditor) =>
  editor.getEditorState().read(() => $getRoot().getAllTextNodes().map((node) => [node.getTextContent(), node.getFormat()]));

const typeAtCaret = (editor: LexicalEditor, text: string) =>
  editor.update(
    () => {
      const selection = $getSelection();
      if ($isRangeSelection(selection)) {
        selection.insertText(text);
      }
    },
    { discrete: true },
  );

const moveCaret = (editor: LexicalEditor, offset: number) =>
  editor.update(() => $getRoot().getAllTextNodes()[0]?.select(offset, offset), { discrete: true });

async function settled(): Promise<void> {
  await new Promise((resolve) => setTimeout(resolve, 0));
}

describe('registerHtmlPaste', () => {
  it('pastes the HTML the window reads from the clipboard, its ordinary spaces kept', async () => {
    installFakeShell({}, undefined, COPIED);
    const editor = editorWithCaret();

    expect(editor.dispatchCommand(PASTE_COMMAND, pasteEvent({ 'text/html': REWRITTEN, 'text/plain': 'Rich bold' }))).toBe(true);
    await settled();

    expect(runsOf(editor)).toEqual([
      ['aRich ', 0],
      ['bold', 1],
      [' and ', 0],
      ['italic', 2],
      ['\u00a0words hereb', 0],
    ]);
  });

  it('pastes the HTML of the paste event when the window finds none', async () => {
    installFakeShell({}, undefined, undefined);
    const editor = editorWithCaret();

    editor.dispatchCommand(PASTE_COMMAND, pasteEvent({ 'text/html': '<p><b>x</b>\u00a0y</p>' }));
    await settled();

    expect(runsOf(editor)).toEqual([
      ['a', 0],
      ['x', 1],
      ['\u00a0yb', 0],
    ]);
  });

  it.each([
    ['a paste of plain text', { 'text/plain': 'words' }],
    ["a copy of the editor's own", { 'application/x-lexical-editor': '{}', 'text/html': COPIED }],
  ])('leaves %s to the editor', (_, data) => {
    const shell = installFakeShell({}, undefined, COPIED);
    const editor = editorWithCaret();

    expect(editor.dispatchCommand(PASTE_COMMAND, pasteEvent(data))).toBe(false);
    expect(shell.readHtml).not.toHaveBeenCalled();
  });

  it.each([
    // As if the paste had come before the keys: they follow it, in its format.
    ['typed', (editor: LexicalEditor) => typeAtCaret(editor, 'xy'), 'z', [['a', 0], ['itxyz', 2], ['b', 0]]],
    // A caret moved on (a click after "b") leaves the text it passed as it was.
    ['moved the caret', (editor: LexicalEditor) => moveCaret(editor, 2), 'z', [['a', 0], ['it', 2], ['bz', 0]]],
  ])('puts the HTML where the caret was at the paste when the user %s meanwhile', async (_, meanwhile, after, runs) => {
    const shell = installFakeShell();
    let answer: (html: string) => void = () => {};
    shell.readHtml.mockImplementation(() => new Promise((resolve) => (answer = resolve)));
    const editor = editorWithCaret();

    editor.dispatchCommand(PASTE_COMMAND, pasteEvent({ 'text/html': REWRITTEN }));
    meanwhile(editor);
    answer('<p><i>it</i></p>');
    await settled();
    typeAtCaret(editor, after);

    expect(runsOf(editor)).toEqual(runs);
  });
});
