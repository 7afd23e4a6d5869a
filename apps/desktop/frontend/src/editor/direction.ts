import { CodeNode } from '@lexical/code';
import { $isListItemNode, ListNode } from '@lexical/list';
import { HeadingNode, QuoteNode } from '@lexical/rich-text';
import { TableCellNode, TableNode, TableRowNode } from '@lexical/table';
import { $isElementNode, $isTextNode, ParagraphNode, RootNode, type ElementNode, type LexicalEditor } from 'lexical';
import { isNestedListWrapper } from './listItems';

export type TextDirection = 'ltr' | 'rtl' | null;

// Letters (and letter-like numerals) are the strong characters; marks, digits,
// punctuation and spaces are passed over. A letter of a right-to-left script,
// or the right-to-left mark, makes the text right-to-left.
const STRONG = /[\p{L}\p{Nl}\u200E\u200F]/u;
const RTL_SCRIPTS = [
  'Adlam', 'Arabic', 'Avestan', 'Chorasmian', 'Cypriot', 'Elymaic', 'Hanifi_Rohingya', 'Hatran', 'Hebrew',
  'Imperial_Aramaic', 'Inscriptional_Pahlavi', 'Inscriptional_Parthian', 'Kharoshthi', 'Lydian', 'Mandaic',
  'Manichaean', 'Mende_Kikakui', 'Meroitic_Cursive', 'Meroitic_Hieroglyphs', 'Nabataean', 'Nko', 'Old_Hungarian',
  'Old_North_Arabian', 'Old_Sogdian', 'Old_South_Arabian', 'Palmyrene', 'Phoenician', 'Psalter_Pahlavi',
  'Samaritan', 'Sogdian', 'Syriac', 'Thaana', 'Yezidi',
];
const RTL = new RegExp(`[\\u200F${RTL_SCRIPTS.map((script) => `\\p{Script=${script}}`).join('')}]`, 'u');

/** Direction of the first strongly directional character of text, or null. */
export function textDirection(text: string): TextDirection {
  const strong = STRONG.exec(text);
  if (strong === null) {
    return null;
  }
  return RTL.test(strong[0]) ? 'rtl' : 'ltr';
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
