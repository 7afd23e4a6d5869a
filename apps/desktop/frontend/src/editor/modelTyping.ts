import {
  $getSelection,
  $isRangeSelection,
  BEFORE_INPUT_COMMAND,
  COMMAND_PRIORITY_LOW,
  CONTROLLED_TEXT_INSERTION_COMMAND,
  type LexicalEditor,
} from 'lexical';

/**
 * Puts typed characters into the document through the editor instead of
 * letting the web view insert them. Every insertion of the web view's own is
 * an editing command, and WebKitGTK follows each one at once with a new state
 * for input methods that holds the text of the whole editable area: in a note
 * of megabytes that walk is most of a key's cost, and it is paid for every key.
 * A change made through the editor reaches the page as a change of the DOM,
 * and the web view reads that state once a frame, however many keys came.
 *
 * Only plain typed text is taken; composition, replacements and line breaks
 * stay with the editor's own handling.
 */
export function registerModelTyping(editor: LexicalEditor): () => void {
  return editor.registerCommand(
    BEFORE_INPUT_COMMAND,
    (event) => {
      const text = event.data;
      if (event.inputType !== 'insertText' || text === null || text === '' || /[\r\n]/.test(text) || editor.isComposing()) {
        return false;
      }
      const selection = $getSelection();
      const [target] = event.getTargetRanges?.() ?? [];
      // At a caret, a range to replace is the web view's own (a correction): the editor's handling reads it.
      if (!$isRangeSelection(selection) || (selection.isCollapsed() && target !== undefined && !target.collapsed)) {
        return false;
      }
      event.preventDefault();
      editor.dispatchCommand(CONTROLLED_TEXT_INSERTION_COMMAND, text);
      return true;
    },
    COMMAND_PRIORITY_LOW,
  );
}
