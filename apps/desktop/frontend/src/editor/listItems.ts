import { $isListNode, type ListItemNode } from '@lexical/list';

/** An item that holds nothing but a nested list: it carries no text, marker or task box of its own. */
export function isNestedListWrapper(item: ListItemNode): boolean {
  return item.getChildrenSize() === 1 && $isListNode(item.getFirstChild());
}
