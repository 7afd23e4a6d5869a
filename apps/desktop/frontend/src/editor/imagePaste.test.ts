import { PASTE_COMMAND } from 'lexical';
import { describe, expect, it, vi } from 'vitest';
import { headlessNoteEditor } from '../test/editorTestUtils';
import { installFakeShell } from '../test/fakeShell';
import { registerImagePaste } from './imagePaste';

describe('registerImagePaste', () => {
  it.each([
    { name: 'a paste of text', getData: () => 'words', types: ['text/plain'], handled: false, asked: 0 },
    { name: 'a paste of markup', getData: () => '', types: ['text/html'], handled: false, asked: 0 },
    { name: 'an empty paste with no picture on the clipboard', getData: () => '', types: [], handled: true, asked: 1 },
  ])('asks the window for a picture only for an empty paste: $name', async ({ getData, types, handled, asked }) => {
    const SaveNoteImage = vi.fn(async () => 'asset-1');
    const shell = installFakeShell({ SaveNoteImage });
    const editor = headlessNoteEditor();
    registerImagePaste(editor, 'note-1', () => {});
    const clipboardData = { getData, types, items: [], files: [] };
    const event = Object.assign(new Event('paste', { cancelable: true }), { clipboardData });

    expect(editor.dispatchCommand(PASTE_COMMAND, event as unknown as ClipboardEvent)).toBe(handled);
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(shell.readImage).toHaveBeenCalledTimes(asked);
    expect(SaveNoteImage).not.toHaveBeenCalled();
  });
});
