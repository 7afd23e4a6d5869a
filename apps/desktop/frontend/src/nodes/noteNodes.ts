import type { Klass, LexicalNode } from 'lexical';
import { HighlightParagraphNode } from './HighlightParagraphNode';
import { NoteImageNode } from './NoteImageNode';

/** The application's own node classes, registered by every editor that opens a note body. */
export const noteNodes: ReadonlyArray<Klass<LexicalNode>> = [HighlightParagraphNode, NoteImageNode];
