import { createHeadlessEditor } from '@lexical/headless';
import type { Klass, LexicalEditor, LexicalNode } from 'lexical';
import { richTextNodes } from '../kit/richTextNodes';
import { noteNodes } from '../nodes/noteNodes';

/** The node types of the note editor, so that every body it wrote parses here too. */
export const exportEditorNodes: ReadonlyArray<Klass<LexicalNode>> = [...richTextNodes, ...noteNodes];

/**
 * A new headless editor for one export. No theme, so the exported elements
 * carry no class names of the page's styles; errors reach the caller.
 */
export function createExportEditor(): LexicalEditor {
  return createHeadlessEditor({
    namespace: 'quillmere-export',
    nodes: [...exportEditorNodes],
    onError: (error) => {
      throw error;
    },
  });
}
