import { CodeNode } from '@lexical/code';
import { $isListItemNode, ListItemNode, ListNode } from '@lexical/list';
import { HeadingNode, QuoteNode } from '@lexical/rich-text';
import { TableCellNode, TableNode, TableRowNode } from '@lexical/table';
import { mergeRegister } from '@lexical/utils';
import {
  $isElementNode,
  $isRootNode,
  $isTextNode,
  ParagraphNode,
  RootNode,
  TextNode,
  type ElementNode,
  type LexicalEditor,
  type LexicalNode,
} from 'lexical';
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

// An item that only wraps a nested list follows the nearest ordinary item before it.
function $wrapperDirection(item: ListItemNode): TextDirection {
  for (let before = item.getPreviousSibling(); before !== null; before = before.getPreviousSibling()) {
    if ($isListItemNode(before) && !isNestedListWrapper(before)) {
      return before.getDirection();
    }
  }
  return null;
}

function $followingWrappers(item: ListItemNode, direction: TextDirection): void {
  for (let next = item.getNextSibling(); $isListItemNode(next) && isNestedListWrapper(next); next = next.getNextSibling()) {
    $setDirection(next, direction);
  }
}

// Sets one block's direction from its own text, or from its place among
// its siblings for a list item that only wraps a nested list.
function $applyDirection(block: ElementNode): void {
  if ($isListItemNode(block) && isNestedListWrapper(block)) {
    $setDirection(block, $wrapperDirection(block));
  } else if ($isListItemNode(block) || isInstance(block, TEXT_BLOCKS)) {
    const direction = $inlineDirection(block) ?? null;
    $setDirection(block, direction);
    if ($isListItemNode(block)) {
      $followingWrappers(block, direction);
    }
  } else if (isInstance(block, DIRECTIONLESS)) {
    $setDirection(block, null);
    // Items came or went: the ones that wrap nested lists may follow another item now.
    if (block instanceof ListNode) {
      for (let child = block.getFirstChild(); child !== null; child = child.getNextSibling()) {
        if ($isListItemNode(child) && isNestedListWrapper(child)) {
          $setDirection(child, $wrapperDirection(child));
        }
      }
    }
  }
}

// The block whose direction a changed text decides: its nearest ancestor
// that is not inline.
function $blockOf(node: LexicalNode): ElementNode | null {
  let parent = node.getParent();
  while (parent !== null && parent.isInline()) {
    parent = parent.getParent();
  }
  return parent;
}

const BLOCK_CLASSES = [...TEXT_BLOCKS, ListItemNode, ...DIRECTIONLESS];

/**
 * Keeps every block's stored direction in step with its text, touching only
 * what an update changed: a changed text sets the direction of its block,
 * and a block whose own children or fields changed (new, split, merged,
 * emptied, items added or removed) sets its own. Blocks that did not change
 * are not visited, so a key costs the same in a note of any length.
 */
export function registerBlockDirections(editor: LexicalEditor): () => void {
  const blockTypes = [...editor._nodes.values()]
    .map(({ klass }) => klass)
    .filter((klass) => BLOCK_CLASSES.some((block) => klass === block || klass.prototype instanceof block));
  return mergeRegister(
    editor.registerNodeTransform(RootNode, (root) => $setDirection(root, null)),
    editor.registerNodeTransform(TextNode, (text) => {
      const block = $blockOf(text);
      if (block !== null && !$isRootNode(block)) {
        $applyDirection(block);
      }
    }),
    ...blockTypes.map((klass) =>
      editor.registerNodeTransform(klass, (node) => {
        if ($isElementNode(node) && !node.isInline()) {
          $applyDirection(node);
        }
      }),
    ),
  );
}
