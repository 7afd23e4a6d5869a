import { $createCodeNode, $isCodeNode } from '@lexical/code';
import { $isListItemNode, $isListNode, $removeList } from '@lexical/list';
import { $createHeadingNode, $createQuoteNode, $isHeadingNode, $isQuoteNode, type HeadingTagType } from '@lexical/rich-text';
import { $setBlocksType } from '@lexical/selection';
import { $findMatchingParent } from '@lexical/utils';
import { $createParagraphNode, $getSelection, $isParagraphNode, $isRangeSelection } from 'lexical';
import { $setParagraphHighlight, type BlockHighlight } from '../nodes/HighlightParagraphNode';
import { $selectedOf } from './selectedBlocks';
import { $isTaskItem, $toggleBulletList, $toggleNumberedList, $toggleTaskList } from './taskItems';

export type BlockType = 'paragraph' | HeadingTagType | 'quote' | 'code' | 'bullet' | 'number' | 'task';

/** The kind of block the selection starts in, for the toolbar's pressed states. */
export function $selectedBlockType(): BlockType | null {
  const selection = $getSelection();
  if (!$isRangeSelection(selection)) {
    return null;
  }
  const anchor = selection.anchor.getNode();
  const item = $findMatchingParent(anchor, $isListItemNode);
  if (item !== null) {
    if ($isTaskItem(item)) {
      return 'task';
    }
    const list = item.getParent();
    return $isListNode(list) && list.getListType() === 'number' ? 'number' : 'bullet';
  }
  const block = anchor.getTopLevelElement();
  if ($isHeadingNode(block)) {
    return block.getTag();
  }
  if ($isQuoteNode(block)) {
    return 'quote';
  }
  if ($isCodeNode(block)) {
    return 'code';
  }
  return 'paragraph';
}

/**
 * Turns the selected blocks into the given kind; choosing the kind they
 * already have turns them back into paragraphs (lists: back out of the list).
 */
export function $setSelectedBlockType(type: BlockType): void {
  const selection = $getSelection();
  if (!$isRangeSelection(selection)) {
    return;
  }
  const current = $selectedBlockType();
  switch (type) {
    case 'bullet':
      $toggleBulletList();
      return;
    case 'task':
      $toggleTaskList();
      return;
    case 'number':
      $toggleNumberedList();
      return;
  }
  if (current === 'bullet' || current === 'number' || current === 'task') {
    $removeList();
  }
  const target = current === type ? 'paragraph' : type;
  if (target === 'paragraph' && current === 'paragraph') {
    // Already plain text; a coloured paragraph keeps its colour.
    return;
  }
  $setBlocksType($getSelection(), () => {
    switch (target) {
      case 'paragraph':
        return $createParagraphNode();
      case 'quote':
        return $createQuoteNode();
      case 'code':
        return $createCodeNode();
      default:
        return $createHeadingNode(target);
    }
  });
}

/** Colours the selected paragraphs, or with null makes them plain paragraphs again. */
export function $highlightSelectedParagraphs(highlight: BlockHighlight | null): void {
  for (const paragraph of $selectedOf($isParagraphNode)) {
    $setParagraphHighlight(paragraph, highlight);
  }
}
