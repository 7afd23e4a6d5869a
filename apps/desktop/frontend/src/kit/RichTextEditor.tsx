import { TRANSFORMERS, UNORDERED_LIST } from '@lexical/markdown';
import { LexicalComposer } from '@lexical/react/LexicalComposer';
import { HistoryPlugin } from '@lexical/react/LexicalHistoryPlugin';
import { HorizontalRulePlugin } from '@lexical/react/LexicalHorizontalRulePlugin';
import { LinkPlugin } from '@lexical/react/LexicalLinkPlugin';
import { ListPlugin } from '@lexical/react/LexicalListPlugin';
import { MarkdownShortcutPlugin } from '@lexical/react/LexicalMarkdownShortcutPlugin';
import type { ReactNode } from 'react';
import { RichTextBody, richTextConfig, type RichTextDocumentProps } from './richTextConfig';
import { BULLET_LIST } from './bulletListShortcut';
import { HORIZONTAL_RULE } from './horizontalRuleShortcut';
import './richText.css';

const SHORTCUTS = [HORIZONTAL_RULE, ...TRANSFORMERS.map((shortcut) => (shortcut === UNORDERED_LIST ? BULLET_LIST : shortcut))];

export interface RichTextEditorProps extends RichTextDocumentProps {
  /** Accessible name of the editable area. */
  label: string;
  /** Shown above the text; rendered inside the editor so it can reach it. */
  toolbar?: ReactNode;
  /** Further plugins. */
  children?: ReactNode;
}

/** The kit's rich-text editor: rich text, history, lists, links, rules and Markdown shortcuts. */
export function RichTextEditor({ label, toolbar, children, ...document }: RichTextEditorProps) {
  return (
    <LexicalComposer initialConfig={richTextConfig(document, true)}>
      <div className="quillmere-rt quillmere-rt-editor">
        {toolbar}
        <RichTextBody label={label} />
        <HistoryPlugin />
        <ListPlugin />
        <LinkPlugin />
        <HorizontalRulePlugin />
        <MarkdownShortcutPlugin transformers={SHORTCUTS} />
        {children}
      </div>
    </LexicalComposer>
  );
}
