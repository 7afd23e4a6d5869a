import { $insertNodeToNearestRoot } from '@lexical/utils';
import { $getRoot, $getSelection, $isRangeSelection, type LexicalEditor } from 'lexical';
import { SaveNoteImage } from '../bridge/appBridge';
import { $createNoteImageNode } from '../nodes/NoteImageNode';

// String.fromCharCode takes its bytes as arguments, and engines cap the
// argument count, so the binary text is built a slice at a time.
const SLICE = 32768;

/** Standard base64 of bytes, "=" padded, without line breaks. */
export function bytesToBase64(bytes: Uint8Array): string {
  let binary = '';
  for (let start = 0; start < bytes.length; start += SLICE) {
    binary += String.fromCharCode(...bytes.subarray(start, start + SLICE));
  }
  return btoa(binary);
}

/**
 * Stores a picture in the note's image folder and inserts its node at the
 * selection, or at the end of the document when there is no range selection.
 * A failed store rejects and inserts nothing.
 */
export async function insertImageFromBytes(
  editor: LexicalEditor,
  noteId: string,
  bytes: Uint8Array,
  mediaType: string,
): Promise<void> {
  const assetId = await SaveNoteImage(noteId, bytesToBase64(bytes), mediaType);
  editor.update(() => {
    const image = $createNoteImageNode(assetId);
    if ($isRangeSelection($getSelection())) {
      $insertNodeToNearestRoot(image);
    } else {
      $getRoot().append(image);
    }
  });
}
