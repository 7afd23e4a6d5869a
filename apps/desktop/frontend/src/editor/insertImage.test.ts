import { $getRoot, $setSelection } from 'lexical';
import { describe, expect, it, vi } from 'vitest';
import { headlessNoteEditor, installEditorShell } from '../test/editorTestUtils';
import { $picturePlace, insertImageFromBytes } from './insertImage';

const ASSET = '0b4c6a8e-2d1f-4e3a-9c5b-7a6d8e9f0a1b';
const GIF = new Uint8Array([0x47, 0x49, 0x46, 0x38, 0x39, 0x61]);
const TWO_PARAGRAPHS =
  '{"root":{"children":[{"children":[{"detail":0,"format":0,"mode":"normal","style":"","text":"ab","type":"text","version":1}],"direction":"ltr","format":"","indent":0,"textFormat":0,"textStyle":"","type":"paragraph","version":1},{"children":[],"direction":null,"format":"","indent":0,"textFormat":0,"textStyle":"","type":"paragraph","version":1}],"direction":null,"format":"","indent":0,"type":"root","version":1}}';

function blockTypes(editor: ReturnType<typeof headlessNoteEditor>): string[] {
  return editor.getEditorState().read(() => $getRoot().getChildren().map((node) => node.getType()));
}

describe('insertImageFromBytes', () => {
  it('hands the whole picture over as one padded base64 text, byte for byte', async () => {
    // 100 KB: four slices, and a length that leaves one byte over, so "==" closes the text.
    const bytes = new Uint8Array(100 * 1024).map((_, index) => (index * 7919) % 256);
    bytes.set(GIF);
    const SaveNoteImage = vi.fn(async () => ASSET);
    installEditorShell({ SaveNoteImage });

    await insertImageFromBytes(headlessNoteEditor(TWO_PARAGRAPHS), 'note-1', bytes, 'image/png', null);

    const [noteId, base64, mediaType] = SaveNoteImage.mock.calls[0] as unknown as [string, string, string];
    expect([noteId, mediaType]).toEqual(['note-1', 'image/png']);
    expect(base64).toMatch(/^[A-Za-z0-9+/]+==$/);
    expect(new Uint8Array(Buffer.from(base64, 'base64'))).toEqual(bytes);
  });

  it('inserts the picture at the caret, splitting the paragraph there', async () => {
    installEditorShell({ SaveNoteImage: vi.fn(async () => ASSET) });
    const editor = headlessNoteEditor(TWO_PARAGRAPHS);
    editor.update(() => $getRoot().getAllTextNodes()[0].select(1, 1), { discrete: true });
    const place = editor.getEditorState().read($picturePlace);

    await insertImageFromBytes(editor, 'note-1', GIF, 'image/gif', place);

    expect(blockTypes(editor)).toEqual(['paragraph', 'quillmere-image', 'paragraph', 'paragraph']);
    expect(editor.getEditorState().read(() => $getRoot().getTextContent())).toBe('a\n\nb\n\n');
  });

  it('appends the picture to the document when there is no caret', async () => {
    installEditorShell({ SaveNoteImage: vi.fn(async () => ASSET) });
    const editor = headlessNoteEditor(TWO_PARAGRAPHS);
    editor.update(() => $setSelection(null), { discrete: true });

    await insertImageFromBytes(editor, 'note-1', GIF, 'application/octet-stream', null);

    expect(blockTypes(editor)).toEqual(['paragraph', 'paragraph', 'quillmere-image']);
  });

  it('inserts nothing when the picture cannot be stored', async () => {
    installEditorShell({ SaveNoteImage: vi.fn(async () => Promise.reject(new Error('write image: No space left on device'))) });
    const editor = headlessNoteEditor(TWO_PARAGRAPHS);

    await expect(insertImageFromBytes(editor, 'note-1', GIF, 'image/png', null)).rejects.toThrow('write image: No space left on device');
    expect(blockTypes(editor)).toEqual(['paragraph', 'paragraph']);
  });
});
