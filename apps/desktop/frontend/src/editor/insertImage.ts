import { $insertNodeToNearestRoot } from '@lexical/utils';
import {
  $caretFromPoint,
  $getAdjacentSiblingOrParentSiblingCaret,
  $getNodeByKey,
  $getRoot,
  $getSelection,
  $insertNodeToNearestRootAtCaret,
  $isElementNode,
  $isExtendableTextPointCaret,
  $isRangeSelection,
  $isTextNode,
  $isTextPointCaret,
  type LexicalEditor,
  type PointType,
} from 'lexical';
import { SaveNoteImage } from '../bridge/appBridge';
import { $createNoteImageNode, type NoteImageNode } from '../nodes/NoteImageNode';
import { putInHeldKeys } from './modelTyping';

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
 * Where a picture goes: the caret at the moment it was pasted or chosen, or
 * null for the end of the document when there was no caret. Storing the
 * picture takes a while, and the caret may move on meanwhile.
 */
export type PicturePlace = Pick<PointType, 'key' | 'offset' | 'type'> | null;

/** The caret of the current selection as a picture's place; inside a read or an update. */
export function $picturePlace(): PicturePlace {
  const selection = $getSelection();
  if (!$isRangeSelection(selection)) {
    return null;
  }
  const { key, offset, type } = selection.focus;
  return { key, offset, type };
}

const PNG_SIGNATURE = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];
const IEND = 0x49454e44;

// A PNG ends with its IEND chunk. One cut short on its way (a clipboard
// transfer) still decodes as far as its pixels came, so decoding alone does
// not tell.
function isCutShortPng(bytes: Uint8Array): boolean {
  if (!PNG_SIGNATURE.every((byte, index) => bytes[index] === byte)) {
    return false;
  }
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  // Each chunk: its data's length, its type, the data and a checksum.
  for (let at = PNG_SIGNATURE.length; at + 12 <= bytes.length; at += 12 + view.getUint32(at)) {
    if (view.getUint32(at + 4) === IEND) {
      return false;
    }
  }
  return true;
}

/**
 * Rejects bytes that are not a whole picture that the page can show, as the
 * note will show it: a data URL in an img element (createImageBitmap would
 * decode off the main thread, but refuses SVG).
 */
async function checkPicture(bytes: Uint8Array, mediaType: string, base64: string): Promise<void> {
  if (isCutShortPng(bytes)) {
    throw new Error('the picture is cut short');
  }
  const image = new Image();
  image.src = `data:${mediaType};base64,${base64}`;
  await image.decode();
}

// The place, if it still is one: text typed after it leaves it as it was.
function $stillThere(place: NonNullable<PicturePlace>): PicturePlace {
  const node = $getNodeByKey(place.key);
  if (node === null || !node.isAttached()) {
    return null;
  }
  if (place.type === 'text') {
    return $isTextNode(node) && place.offset <= node.getTextContentSize() ? place : null;
  }
  return $isElementNode(node) && place.offset <= node.getChildrenSize() ? place : null;
}

function $insertPicture(image: NoteImageNode, place: PicturePlace): void {
  // A place edited away (its text deleted): the caret is the nearest one.
  const at = place === null ? null : ($stillThere(place) ?? $picturePlace());
  if (at === null) {
    $getRoot().append(image);
    return;
  }
  const selection = $getSelection();
  const caretStayed = $isRangeSelection(selection) && selection.focus.key === at.key && selection.focus.offset === at.offset;
  if (caretStayed) {
    // As for any insertion: the picture at the caret, the caret after it.
    $insertNodeToNearestRoot(image);
    return;
  }
  // The caret went on (typing after the paste) or left the text: it stays
  // where it is, and the split at the picture's place carries it along.
  const caret = $caretFromPoint(at, 'next');
  const contentAfter =
    $isExtendableTextPointCaret(caret) ||
    $getAdjacentSiblingOrParentSiblingCaret($isTextPointCaret(caret) ? caret.getSiblingCaret() : caret, 'shadowRoot') !== null;
  // As at the caret: an empty block after the picture only where nothing
  // follows it, for the caret to go on in.
  $insertNodeToNearestRootAtCaret(image, caret, contentAfter ? { $shouldSplit: (_node, edge) => edge !== 'last' } : undefined);
}

/**
 * Checks that the bytes are a whole picture, stores it in the note's image
 * folder and inserts its node at the place, or at the end of the document
 * for none. A picture that is no picture, is cut short or cannot be stored
 * rejects: nothing is stored then (for the first two) and nothing inserted.
 */
export async function insertImageFromBytes(
  editor: LexicalEditor,
  noteId: string,
  bytes: Uint8Array,
  mediaType: string,
  place: PicturePlace,
): Promise<void> {
  const base64 = bytesToBase64(bytes);
  await checkPicture(bytes, mediaType, base64);
  const assetId = await SaveNoteImage(noteId, base64, mediaType);
  // Keys held for the next frame belong before anything moves the text.
  putInHeldKeys(editor);
  editor.update(() => $insertPicture($createNoteImageNode(assetId), place));
}
