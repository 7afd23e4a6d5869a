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

function sameToolbarState(a: ToolbarState, b: ToolbarState): boolean {
  return (
    a.blockType === b.blockType &&
    a.linkUrl === b.linkUrl &&
    a.formats.size === b.formats.size &&
    [...a.formats].every((format) => b.formats.has(format))
  );
}

/** What the selection currently has, for the toolbar's pressed buttons. */
export function useToolbarState(editor: LexicalEditor): ToolbarState {
  const [state, setState] = useState<ToolbarState>(EMPTY);
  useEffect(() => {
    // The previous state is kept when nothing changed, so that typing does not
    // render the whole toolbar again on every key.
    const update = (next: ToolbarState) => setState((current) => (sameToolbarState(current, next) ? current : next));
    update(editor.getEditorState().read($readToolbarState));
    return editor.registerUpdateListener(({ editorState }) => {
      update(editorState.read($readToolbarState));
    });
  }, [editor]);
  return state;
}
