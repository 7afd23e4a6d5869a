import {
  $getSelection,
  $isRangeSelection,
  $setSelection,
  BEFORE_INPUT_COMMAND,
  COMMAND_PRIORITY_LOW,
  CONTROLLED_TEXT_INSERTION_COMMAND,
  SKIP_SCROLL_INTO_VIEW_TAG,
  type LexicalEditor,
  type RangeSelection,
} from 'lexical';
import { registerPendingInput } from '../saves/saveFlushRegistry';

// Each editor's function that puts its held keys in.
const heldKeys = new WeakMap<LexicalEditor, () => void>();

/** Puts the keys that the editor holds for the next frame into its document now. */
export function putInHeldKeys(editor: LexicalEditor): void {
  heldKeys.get(editor)?.();
}

// A frame this long means the keys typed meanwhile are still on their way.
const LONG_FRAME_MS = 50;
// Held characters go in even when no frame comes (a hidden window).
const LATEST_MS = 500;

/**
 * Puts typed characters into the document through the editor instead of
 * letting the web view insert them, at the next frame.
 *
 * Every insertion of the web view's own is an editing command, and WebKitGTK
 * follows each one at once with a new state for input methods that holds the
 * text of the whole editable area. A change made through the editor reaches
 * the web view as a change of the DOM, and the web view works that state out
 * once for every frame that moved the caret: in a note of megabytes, a tenth
 * of a second. So keys that come faster than frames are held, and go in
 * together at the next frame, one update per character as if each had come
 * alone (Markdown shortcuts and undo see every key), scrolled into view after
 * the last. After a long frame, one more frame lets the keys typed meanwhile
 * arrive.
 *
 * Anything else that may read or move the caret or the text (another key, a
 * click, other input, composition, the clipboard, leaving the editor) first
 * puts the held characters in, so everything keeps its order.
 *
 * Only plain typed text is taken; composition, replacements and line breaks
 * stay with the editor's own handling.
 */
export function registerModelTyping(editor: LexicalEditor): () => void {
  const held: string[] = [];
  // Where the first held character was typed.
  let start: RangeSelection | null = null;
  let frame: number | null = null;
  let timer: ReturnType<typeof setTimeout> | null = null;
  // The last characters put in, and how long their frame took to come.
  let flushedAt = -Infinity;
  let frameCost = 0;
  // False while characters put in outside a frame wait for the next one.
  let rendered = true;

  const flush = (inFrame: boolean) => {
    if (frame !== null) {
      cancelAnimationFrame(frame);
      frame = null;
    }
    if (timer !== null) {
      clearTimeout(timer);
      timer = null;
    }
    const characters = held.splice(0);
    const at = start;
    start = null;
    characters.forEach((character, index) => {
      editor.update(
        () => {
          if (index === 0 && at !== null && at.anchor.getNode().isAttached() && at.focus.getNode().isAttached()) {
            $setSelection(at.clone());
          }
          editor.dispatchCommand(CONTROLLED_TEXT_INSERTION_COMMAND, character);
        },
        index === characters.length - 1 ? { discrete: true } : { discrete: true, tag: SKIP_SCROLL_INTO_VIEW_TAG },
      );
    });
    const now = performance.now();
    flushedAt = now;
    rendered = inFrame;
    requestAnimationFrame(() => {
      rendered = true;
      frameCost = performance.now() - now;
    });
  };

  const schedule = () => {
    if (frame !== null) {
      return;
    }
    const frameEnd = flushedAt + frameCost;
    const afterLongFrame = rendered && frameCost > LONG_FRAME_MS && performance.now() - frameEnd < frameCost;
    const flushInFrame = () => flush(true);
    frame = requestAnimationFrame(
      afterLongFrame
        ? () => {
            frame = requestAnimationFrame(flushInFrame);
          }
        : flushInFrame,
    );
    timer = setTimeout(() => flush(false), LATEST_MS);
  };

  const flushHeld = () => {
    if (held.length > 0) {
      flush(false);
    }
  };
  const onKeyDown = (event: KeyboardEvent) => {
    if (!typesOneCharacter(event)) {
      flushHeld();
    }
  };
  const onBeforeInput = (event: InputEvent) => {
    const atCaret = () =>
      editor.getEditorState().read(() => {
        const selection = $getSelection();
        return $isRangeSelection(selection) && selection.isCollapsed();
      });
    if (!isPlainTyping(event, editor, atCaret)) {
      flushHeld();
    }
  };
  const listeners: Array<[string, EventListener]> = [
    ['keydown', onKeyDown as EventListener],
    ['beforeinput', onBeforeInput as EventListener],
    ...['pointerdown', 'mousedown', 'compositionstart', 'copy', 'cut', 'paste', 'dragstart', 'drop', 'focusout'].map(
      (name): [string, EventListener] => [name, flushHeld],
    ),
  ];
  const doc = editor.getRootElement()?.ownerDocument ?? document;
  for (const [name, listener] of listeners) {
    doc.addEventListener(name, listener, true);
  }
  const unregisterPendingInput = registerPendingInput(flushHeld);
  heldKeys.set(editor, flushHeld);

  const unregister = editor.registerCommand(
    BEFORE_INPUT_COMMAND,
    (event) => {
      const selection = $getSelection();
      if (!$isRangeSelection(selection) || !isPlainTyping(event, editor, () => selection.isCollapsed())) {
        return false;
      }
      event.preventDefault();
      if (held.length === 0) {
        start = selection.clone();
      }
      held.push(event.data!);
      schedule();
      return true;
    },
    COMMAND_PRIORITY_LOW,
  );

  return () => {
    unregister();
    unregisterPendingInput();
    heldKeys.delete(editor);
    for (const [name, listener] of listeners) {
      doc.removeEventListener(name, listener, true);
    }
    flushHeld();
  };
}

// A key that only types one character and has no handling of its own in the
// editor (a space has: it may end a format).
function typesOneCharacter(event: KeyboardEvent): boolean {
  return !event.ctrlKey && !event.altKey && !event.metaKey && !event.isComposing && event.key !== ' ' && [...event.key].length === 1;
}

// Plain typed text: characters inserted at the caret or over the selection,
// with no line break, outside composition. At a caret, a range to replace is
// the web view's own (a correction): the editor's handling reads it.
function isPlainTyping(event: InputEvent, editor: LexicalEditor, atCaret: () => boolean): boolean {
  const text = event.data;
  if (event.inputType !== 'insertText' || text === null || text === '' || /[\r\n]/.test(text) || editor.isComposing()) {
    return false;
  }
  const [target] = event.getTargetRanges?.() ?? [];
  if (target === undefined || target.collapsed) {
    return true;
  }
  return !atCaret();
}
