import { $insertGeneratedNodes } from '@lexical/clipboard';
import { $generateNodesFromDOM } from '@lexical/html';
import {
  $getNodeByKey,
  $getSelection,
  $isElementNode,
  $isRangeSelection,
  $isTextNode,
  $setSelection,
  COMMAND_PRIORITY_LOW,
  PASTE_COMMAND,
  PASTE_TAG,
  type BaseSelection,
  type LexicalEditor,
  type RangeSelection,
  type TextNode,
} from 'lexical';
import { readClipboardHtml } from '../bridge/shellRuntime';

// The editor's own copies carry its document, which it pastes as it is.
const EDITOR_DATA = 'application/x-lexical-editor';

/**
 * Pastes HTML as the program it was copied from offered it, read by the
 * window: the HTML of the paste event is the web view's rewrite of it, in
 * which every ordinary space beside an inline element has become a no-break
 * space. Registered after the picture paste, which takes a paste that brings
 * a picture.
 *
 * The HTML is outside input. It is parsed into a document of its own, which
 * runs no script and loads nothing it names, and the editor takes from it
 * only the nodes and formats it knows.
 */
export function registerHtmlPaste(editor: LexicalEditor): () => void {
  return editor.registerCommand(
    PASTE_COMMAND,
    (event) => {
      const data = 'clipboardData' in event ? event.clipboardData : null;
      const selection = $getSelection();
      if (data === null || !data.types.includes('text/html') || data.types.includes(EDITOR_DATA) || !$isRangeSelection(selection)) {
        return false;
      }
      event.preventDefault();
      const at: Paste = { selection: selection.clone(), textSize: selection.anchor.getNode().getTextContentSize() };
      const rewritten = data.getData('text/html');
      readClipboardHtml()
        .catch((error: unknown) => {
          console.error('read clipboard html failed', error);
          return null;
        })
        .then((html) => {
          editor.update(() => $insertPastedHtml(editor, html ?? rewritten, at), { tag: PASTE_TAG });
        });
      return true;
    },
    COMMAND_PRIORITY_LOW,
  );
}

interface Paste {
  /** The selection when the paste came. */
  selection: RangeSelection;
  /** The text size of its anchor's node then. */
  textSize: number;
}

// The HTML goes where the selection was when the paste came, and what was
// typed at the caret since follows it, as if the paste had come first.
function $insertPastedHtml(editor: LexicalEditor, html: string, paste: Paste): void {
  const nodes = $generateNodesFromDOM(editor, new DOMParser().parseFromString(html, 'text/html'));
  const at = paste.selection;
  const now = $getSelection();
  const unmoved = $isRangeSelection(now) && now.anchor.is(at.anchor) && now.focus.is(at.focus);
  if (unmoved || !$isUsable(at)) {
    if (now !== null) {
      $insertGeneratedNodes(editor, nodes, now);
    }
    return;
  }
  const typed = $typedSince(paste, now);
  const target = at.clone();
  let kept: RangeSelection | null = null;
  if (typed !== null) {
    typed.node.spliceText(target.anchor.offset, typed.text.length, '');
  } else if ($isRangeSelection(now)) {
    // The caret was taken elsewhere meanwhile, and stays there.
    kept = $keptApart(at, now.clone());
  }
  $setSelection(target);
  $insertGeneratedNodes(editor, nodes, target);
  const after = $getSelection();
  if (typed !== null && $isRangeSelection(after)) {
    after.insertText(typed.text);
  } else if (kept !== null && $isUsable(kept)) {
    $setSelection(kept);
  }
}

// A selection after the paste's caret in the same text node, kept where it
// is: the node is split at the caret, and its points move to the second
// part, which the inserted HTML leaves alone.
function $keptApart(at: RangeSelection, selection: RangeSelection): RangeSelection {
  const node = $getNodeByKey(at.anchor.key);
  const offset = at.anchor.offset;
  const points = [selection.anchor, selection.focus].filter((point) => point.key === at.anchor.key && point.offset > offset);
  if (!at.isCollapsed() || !$isTextNode(node) || offset === 0 || points.length === 0) {
    return selection;
  }
  const [, tail] = node.splitText(offset);
  if (tail !== undefined) {
    points.forEach((point) => point.set(tail.getKey(), point.offset - offset, 'text'));
  }
  return selection;
}

// The text typed at the paste's caret since: the caret has moved on in the
// same text node, which grew by just what lies between.
function $typedSince(paste: Paste, now: BaseSelection | null): { node: TextNode; text: string } | null {
  const at = paste.selection;
  if (!at.isCollapsed() || !$isRangeSelection(now) || !now.isCollapsed() || now.anchor.key !== at.anchor.key) {
    return null;
  }
  const node = $getNodeByKey(at.anchor.key);
  const length = now.anchor.offset - at.anchor.offset;
  if (!$isTextNode(node) || length <= 0 || node.getTextContentSize() - paste.textSize !== length) {
    return null;
  }
  return { node, text: node.getTextContent().slice(at.anchor.offset, now.anchor.offset) };
}

// The selection's points are still in the document, within their nodes.
function $isUsable(selection: RangeSelection): boolean {
  return [selection.anchor, selection.focus].every((point) => {
    const node = $getNodeByKey(point.key);
    if (node === null || !node.isAttached()) {
      return false;
    }
    const size = $isTextNode(node) ? node.getTextContentSize() : $isElementNode(node) ? node.getChildrenSize() : 0;
    return point.offset <= size;
  });
}
