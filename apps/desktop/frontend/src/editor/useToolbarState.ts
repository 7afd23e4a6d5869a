import { $isLinkNode } from '@lexical/link';
import { $findMatchingParent } from '@lexical/utils';
import { $getSelection, $isRangeSelection, type LexicalEditor, type TextFormatType } from 'lexical';
import { useEffect, useState } from 'react';
import { $selectedBlockType, type BlockType } from './blockFormat';

export const TEXT_FORMATS = ['bold', 'italic', 'underline', 'strikethrough', 'code'] as const satisfies readonly TextFormatType[];

export interface ToolbarState {
  formats: ReadonlySet<TextFormatType>;
  blockType: BlockType | null;
  /** The link the selection starts in, if any. */
  linkUrl: string | null;
}

const EMPTY: ToolbarState = { formats: new Set(), blockType: null, linkUrl: null };

function $readToolbarState(): ToolbarState {
  const selection = $getSelection();
  if (!$isRangeSelection(selection)) {
    return EMPTY;
  }
  const link = $findMatchingParent(selection.anchor.getNode(), $isLinkNode);
  return {
    formats: new Set(TEXT_FORMATS.filter((format) => selection.hasFormat(format))),
    blockType: $selectedBlockType(),
    linkUrl: $isLinkNode(link) ? link.getURL() : null,
  };
}

/** What the selection currently has, for the toolbar's pressed buttons. */
export function useToolbarState(editor: LexicalEditor): ToolbarState {
  const [state, setState] = useState<ToolbarState>(EMPTY);
  useEffect(() => {
    setState(editor.getEditorState().read($readToolbarState));
    return editor.registerUpdateListener(({ editorState }) => {
      setState(editorState.read($readToolbarState));
    });
  }, [editor]);
  return state;
}
