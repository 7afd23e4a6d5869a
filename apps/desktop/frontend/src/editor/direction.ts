import { CodeNode } from '@lexical/code';
import { $isListItemNode, ListNode } from '@lexical/list';
import { HeadingNode, QuoteNode } from '@lexical/rich-text';
import { TableCellNode, TableNode, TableRowNode } from '@lexical/table';
import { $isElementNode, $isTextNode, ParagraphNode, RootNode, type ElementNode, type LexicalEditor } from 'lexical';
import { isNestedListWrapper } from './listItems';
import { strongDirection } from './strongDirection';

export type TextDirection = 'ltr' | 'rtl' | null;

/**
 * Direction of the first strongly directional character of text (Unicode
 * bidirectional class L, R or AL), or null; marks, digits, punctuation and
 * spaces are passed over.
 */
export function textDirection(text: string): TextDirection {
  for (const character of text) {
    const direction = strongDirection(character.codePointAt(0)!);
    if (direction !== null) {
      return direction;
    }
  }
  return null;
}

// Blocks whose direction comes from their own text, and blocks that never have one.
const TEXT_BLOCKS = [ParagraphNode, HeadingNode, QuoteNode];
const DIRECTIONLESS = [ListNode, CodeNode, TableNode, TableRowNode, TableCellNode];

function isInstance(node: ElementNode, classes: ReadonlyArray<abstract new (...args: never[]) => unknown>): boolean {
  return classes.some((klass) => node instanceof klass);
}

// Walks the inline content in order and stops at the first strong character.
function $inlineDirection(element: ElementNode): TextDirection | undefined {
  for (let child = element.getFirstChild(); child !== null; child = child.getNextSibling()) {
    if ($isTextNode(child)) {
      const direction = textDirection(child.getTextContent());
      if (direction !== null) {
        return direction;
      }
    } else if ($isElementNode(child) && child.isInline()) {
      const direction = $inlineDirection(child);
      if (direction !== undefined) {
        return direction;
      }
    }
  }
  return undefined;
}

function $setDirection(element: ElementNode, direction: TextDirection): void {
  if (element.getDirection() !== direction) {
    element.setDirection(direction);
  }
}

function $applyDirections(parent: ElementNode): void {
  // An item that only wraps a nested list follows the nearest ordinary item before it.
  let itemDirection: TextDirection = null;
  for (let child = parent.getFirstChild(); child !== null; child = child.getNextSibling()) {
    if (!$isElementNode(child) || child.isInline()) {
      continue;
    }
    if ($isListItemNode(child) && isNestedListWrapper(child)) {
      $setDirection(child, itemDirection);
    } else if ($isListItemNode(child) || isInstance(child, TEXT_BLOCKS)) {
      const direction = $inlineDirection(child) ?? null;
      $setDirection(child, direction);
      itemDirection = direction;
    } else if (isInstance(child, DIRECTIONLESS)) {
      $setDirection(child, null);
    }
    $applyDirections(child);
  }
}

/**
 * Keeps every block's stored direction in step with its text. The root's
 * transform runs after any change anywhere in the document, so one walk
 * covers edits inside links, removed children and list restructuring alike.
 */
export function registerBlockDirections(editor: LexicalEditor): () => void {
  return editor.registerNodeTransform(RootNode, (root) => {
    $setDirection(root, null);
    $applyDirections(root);
  });
}
