import { LexicalComposer } from '@lexical/react/LexicalComposer';
import type { ReactNode } from 'react';
import { RichTextBody, richTextConfig, type RichTextDocumentProps } from './richTextConfig';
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
        <RichTextBody label={label} />
        {children}
      </div>
    </LexicalComposer>
  );
}
