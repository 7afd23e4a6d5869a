import { COMMAND_PRIORITY_LOW, PASTE_COMMAND, type LexicalEditor } from 'lexical';
import { readClipboardImage } from '../bridge/shellRuntime';
import { $picturePlace, insertImageFromBytes } from './insertImage';

interface Picture {
  bytes: Uint8Array;
  mediaType: string;
}

// A clipboard with a picture and no plain text is a pasted picture; text
// copied from office programs often carries a picture of itself as well.
function pastedImage(data: DataTransfer): { file: File; mediaType: string } | null {
  if (data.getData('text/plain') !== '') {
    return null;
  }
  for (const item of Array.from(data.items)) {
    if (item.kind === 'file' && item.type.startsWith('image/')) {
      const file = item.getAsFile();
      if (file !== null) {
        return { file, mediaType: file.type || item.type };
      }
    }
  }
  return null;
}

// A paste that carries nothing at all is what the web view gives for a
// clipboard that holds only a picture; the window reads that one itself.
function isEmptyPaste(data: DataTransfer): boolean {
  return data.types.length === 0 && data.items.length === 0 && data.files.length === 0;
}

// The picture of a paste, null when the window finds none on the clipboard;
// undefined for a paste of anything else, which the editor takes as usual.
// Rejects when the window finds a picture it cannot read.
function pastedPicture(data: DataTransfer): Promise<Picture | null> | undefined {
  const image = pastedImage(data);
  if (image !== null) {
    return image.file.arrayBuffer().then((buffer) => ({ bytes: new Uint8Array(buffer), mediaType: image.mediaType }));
  }
  if (isEmptyPaste(data)) {
    return readClipboardImage().then((bytes) => (bytes === null ? null : { bytes, mediaType: 'image/png' }));
  }
  return undefined;
}

/**
 * Stores a pasted picture beside the note and inserts it where the caret was
 * at the paste; onFailure is called when the picture cannot be read, is not
 * a whole picture or cannot be stored.
 */
export function registerImagePaste(editor: LexicalEditor, noteId: string, onFailure: () => void): () => void {
  return editor.registerCommand(
    PASTE_COMMAND,
    (event) => {
      const data = 'clipboardData' in event ? event.clipboardData : null;
      const picture = data ? pastedPicture(data) : undefined;
      if (picture === undefined) {
        return false;
      }
      event.preventDefault();
      const place = $picturePlace();
      picture
        .then((found) => found && insertImageFromBytes(editor, noteId, found.bytes, found.mediaType, place))
        .catch((error: unknown) => {
          console.error('insert image failed', error);
          onFailure();
        });
      return true;
    },
    COMMAND_PRIORITY_LOW,
  );
}
