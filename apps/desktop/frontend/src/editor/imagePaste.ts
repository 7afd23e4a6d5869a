import { COMMAND_PRIORITY_LOW, PASTE_COMMAND, type LexicalEditor } from 'lexical';
import { insertImageFromBytes } from './insertImage';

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

/** Stores a pasted picture beside the note and inserts it at the caret. */
export function registerImagePaste(editor: LexicalEditor, noteId: string): () => void {
  return editor.registerCommand(
    PASTE_COMMAND,
    (event) => {
      const data = 'clipboardData' in event ? event.clipboardData : null;
      const image = data ? pastedImage(data) : null;
      if (image === null) {
        return false;
      }
      event.preventDefault();
      image.file
        .arrayBuffer()
        .then((buffer) => insertImageFromBytes(editor, noteId, new Uint8Array(buffer), image.mediaType))
        .catch((error: unknown) => {
          console.error('insert image failed', error);
        });
      return true;
    },
    COMMAND_PRIORITY_LOW,
  );
}
