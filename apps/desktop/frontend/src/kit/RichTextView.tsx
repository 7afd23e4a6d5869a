import { LexicalComposer } from '@lexical/react/LexicalComposer';
import { ContentEditable } from '@lexical/react/LexicalContentEditable';
import { LexicalErrorBoundary } from '@lexical/react/LexicalErrorBoundary';
import { RichTextPlugin } from '@lexical/react/LexicalRichTextPlugin';
import type { ReactNode } from 'react';
import { richTextConfig, type RichTextDocumentProps } from './richTextConfig';
import './richText.css';

export interface RichTextViewProps extends RichTextDocumentProps {
  /** Accessible name of the text. */
  label?: string;
  /** Further plugins. */
  children?: ReactNode;
}

/** The kit's read-only rich-text view. */
export function RichTextView({ label, children, ...document }: RichTextViewProps) {
  return (
    <LexicalComposer initialConfig={richTextConfig(document, false)}>
      <div className="quillmere-rt quillmere-rt-view">
        {/* A block box: a contenteditable inside a flex container takes stray clicks as focus. */}
        <div className="quillmere-rt-body">
          <RichTextPlugin
            contentEditable={<ContentEditable className="quillmere-rt-content" aria-label={label} />}
            ErrorBoundary={LexicalErrorBoundary}
          />
        </div>
        {children}
      </div>
    </LexicalComposer>
  );
}
