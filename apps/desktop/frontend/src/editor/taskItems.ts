import {
  $insertList,
  $isListItemNode,
  $isListNode,
  $removeList,
  ListItemNode,
  type ListNode,
} from '@lexical/list';
import { mergeRegister } from '@lexical/utils';
import {
  $getNearestNodeFromDOMNode,
  $getNodeByKey,
  $getSelection,
  $getState,
  $isRangeSelection,
  $isTextNode,
  $setState,
  COLLABORATION_TAG,
  HISTORIC_TAG,
  HISTORY_PUSH_TAG,
  $addUpdateTag,
  type LexicalEditor,
  type LexicalNode,
} from 'lexical';
import { taskCheckedState, taskState } from '../kit/taskState';
import { isNestedListWrapper } from './listItems';
import { $selectedOf } from './selectedBlocks';

function $bulletParent(item: ListItemNode): ListNode | null {
  const list = item.getParent();
  return $isListNode(list) && list.getListType() === 'bullet' ? list : null;
}

/** True for an item of a bullet list marked as a task. */
export function $isTaskItem(node: LexicalNode | null | undefined): boolean {
  return $isListItemNode(node) && $bulletParent(node) !== null && $getState(node, taskState);
}

export function $isTaskItemChecked(item: ListItemNode): boolean {
  return $getState(item, taskCheckedState);
}

export function $setTaskItem(item: ListItemNode, isTask: boolean, checked = false): void {
  $setState(item, taskState, isTask);
  $setState(item, taskCheckedState, isTask && checked);
}

// The items a list command applies to: wrappers of nested lists hold no text of their own.
function $selectedItems(): ListItemNode[] {
  return $selectedOf($isListItemNode).filter((item) => !isNestedListWrapper(item));
}

/** The toolbar's task list: turns the selected blocks into task items, or task items back into paragraphs. */
export function $toggleTaskList(): void {
  const items = $selectedItems();
  if (items.length > 0 && items.every((item) => $isTaskItem(item))) {
    $removeList();
    return;
  }
  if (items.length === 0 || items.some((item) => $bulletParent(item) === null)) {
    $insertList('bullet');
  }
  for (const item of $selectedItems()) {
    if (!$isTaskItem(item)) {
      $setTaskItem(item, true);
    }
  }
}

/** The toolbar's numbered list: the usual toggle; numbered items are never tasks. */
export function $toggleNumberedList(): void {
  const items = $selectedItems();
  if (items.length > 0 && items.every((item) => item.getParent<ListNode>()?.getListType() === 'number')) {
    $removeList();
    return;
  }
  $insertList('number');
  $selectedItems().forEach((item) => $setTaskItem(item, false));
}

/** The toolbar's bullet list: task items become plain items; otherwise the usual toggle. */
export function $toggleBulletList(): void {
  const items = $selectedItems();
  const tasks = items.filter((item) => $isTaskItem(item));
  if (tasks.length > 0) {
    tasks.forEach((item) => $setTaskItem(item, false));
  } else if (items.length > 0 && items.every((item) => $bulletParent(item) !== null)) {
    $removeList();
  } else {
    $insertList('bullet');
  }
}

function markTaskElement(element: HTMLElement, task: 'checked' | 'unchecked' | null): void {
  if (task === null) {
    element.removeAttribute('data-quillmere-task');
  } else {
    element.setAttribute('data-quillmere-task', task);
  }
}

/** Marks the DOM of task items so the style sheet can draw their box; editable or not. */
export function registerTaskItemMarks(editor: LexicalEditor): () => void {
  return editor.registerMutationListener(ListItemNode, (mutations) => {
    editor.getEditorState().read(() => {
      for (const [key, mutation] of mutations) {
        const element = mutation === 'destroyed' ? null : editor.getElementByKey(key);
        const item = $getNodeByKey(key);
        if (element !== null && $isListItemNode(item)) {
          markTaskElement(element, $isTaskItem(item) ? ($isTaskItemChecked(item) ? 'checked' : 'unchecked') : null);
        }
      }
    });
  });
}

// "[ ] " or "[x] " just typed at the very start of a bullet item.
const TASK_SHORTCUT = /^\[( |x)\] $/i;

function registerTaskShortcut(editor: LexicalEditor): () => void {
  return editor.registerUpdateListener(({ tags, dirtyLeaves, editorState, prevEditorState }) => {
    if (tags.has(COLLABORATION_TAG) || tags.has(HISTORIC_TAG) || editor.isComposing()) {
      return;
    }
    const typed = editorState.read(() => {
      const selection = $getSelection();
      if (!$isRangeSelection(selection) || !selection.isCollapsed() || selection.anchor.type !== 'text') {
        return null;
      }
      const { key, offset } = selection.anchor;
      const node = selection.anchor.getNode();
      const item = node.getParent();
      if (!dirtyLeaves.has(key) || offset !== 4 || !$isListItemNode(item) || item.getFirstChild() !== node || $bulletParent(item) === null) {
        return null;
      }
      const match = TASK_SHORTCUT.exec(node.getTextContent().slice(0, 4));
      return match === null ? null : { key, checked: match[1] !== ' ' };
    });
    if (typed === null) {
      return;
    }
    // Only right after typing the space, not when the caret merely lands there.
    const typedNow = prevEditorState.read(() => {
      const selection = $getSelection();
      return $isRangeSelection(selection) && selection.anchor.key === typed.key && selection.anchor.offset === 3;
    });
    if (!typedNow) {
      return;
    }
    editor.update(() => {
      const node = $getNodeByKey(typed.key);
      const item = node?.getParent();
      if (!$isTextNode(node) || !$isListItemNode(item)) {
        return;
      }
      $setTaskItem(item, true, typed.checked);
      const [prefix] = node.getTextContent().length > 4 ? node.splitText(4) : [node];
      prefix.remove();
      item.select(0, 0);
      $addUpdateTag(HISTORY_PUSH_TAG);
    });
  });
}

// The box is drawn in the item's leading padding; a click there ticks or unticks it.
function isClickOnBox(event: MouseEvent, element: HTMLElement): boolean {
  const rect = element.getBoundingClientRect();
  const padding = parseFloat(getComputedStyle(element).paddingInlineStart) || 24;
  return element.dir === 'rtl' || getComputedStyle(element).direction === 'rtl'
    ? event.clientX > rect.right - padding
    : event.clientX < rect.left + padding;
}

function registerTaskClicks(editor: LexicalEditor): () => void {
  const onClick = (event: MouseEvent) => {
    const target = event.target;
    if (!(target instanceof HTMLElement) || target.getAttribute('data-quillmere-task') === null || !editor.isEditable()) {
      return;
    }
    if (!isClickOnBox(event, target)) {
      return;
    }
    event.preventDefault();
    editor.update(() => {
      const item = $getNearestNodeFromDOMNode(target);
      if ($isListItemNode(item) && $isTaskItem(item)) {
        $setState(item, taskCheckedState, (checked) => !checked);
      }
    });
  };
  return editor.registerRootListener((root, previous) => {
    previous?.removeEventListener('click', onClick);
    root?.addEventListener('click', onClick);
  });
}

/** Task items in an editable editor: the marks, the box clicks and the "[ ] " / "[x] " shortcut. */
export function registerTaskItems(editor: LexicalEditor): () => void {
  return mergeRegister(registerTaskItemMarks(editor), registerTaskShortcut(editor), registerTaskClicks(editor));
}
