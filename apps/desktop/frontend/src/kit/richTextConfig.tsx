import type { InitialConfigType } from '@lexical/react/LexicalComposer';
import { ContentEditable } from '@lexical/react/LexicalContentEditable';
import { LexicalErrorBoundary } from '@lexical/react/LexicalErrorBoundary';
import { RichTextPlugin } from '@lexical/react/LexicalRichTextPlugin';
import type { EditorThemeClasses, Klass, LexicalEditor, LexicalNode } from 'lexical';
import { richTextNodes } from './richTextNodes';

const theme: EditorThemeClasses = {
  paragraph: 'quillmere-rt-paragraph',
  heading: {
    h1: 'quillmere-rt-h1',
    h2: 'quillmere-rt-h2',
    h3: 'quillmere-rt-h3',
    h4: 'quillmere-rt-h4',
    h5: 'quillmere-rt-h5',
    h6: 'quillmere-rt-h6',
  },
  quote: 'quillmere-rt-quote',
  list: {
    ul: 'quillmere-rt-ul',
    ol: 'quillmere-rt-ol',
    listitem: 'quillmere-rt-li',
    nested: { listitem: 'quillmere-rt-li-nested' },
  },
  link: 'quillmere-rt-link',
  code: 'quillmere-rt-code',
  hr: 'quillmere-rt-hr',
  table: 'quillmere-rt-table',
  tableCell: 'quillmere-rt-cell',
  tableCellHeader: 'quillmere-rt-cell-header',
  text: {
    bold: 'quillmere-rt-bold',
    italic: 'quillmere-rt-italic',
    underline: 'quillmere-rt-underline',
    strikethrough: 'quillmere-rt-strikethrough',
    underlineStrikethrough: 'quillmere-rt-underline-strikethrough',
    code: 'quillmere-rt-inline-code',
    highlight: 'quillmere-rt-mark',
    subscript: 'quillmere-rt-sub',
    superscript: 'quillmere-rt-sup',
  },
};

export interface RichTextDocumentProps {
  /** Editor namespace, for clipboard exchange between editors of one kind. */
  namespace: string;
  /** Node classes beyond the kit's own set. */
  nodes?: ReadonlyArray<Klass<LexicalNode>>;
  /**
   * Fills the empty root when the editor is made; read once. Without it the
   * document is one empty paragraph.
   */
  initialState?: (editor: LexicalEditor) => void;
}

export function richTextConfig(
  { namespace, nodes = [], initialState }: RichTextDocumentProps,
  editable: boolean,
): InitialConfigType {
  return {
    namespace,
    editable,
    theme,
    nodes: [...richTextNodes, ...nodes],
    editorState: initialState,
    // Thrown, not swallowed: a document the model cannot hold fails the view around it.
    onError: (error) => {
      throw error;
    },
  };
}

/** The text itself, with the pictures and other blocks its nodes draw. */
export function RichTextBody({ label }: { label?: string }) {
  // A block box: a contenteditable inside a flex container takes stray clicks as focus.
  return (
    <div className="quillmere-rt-body">
      <RichTextPlugin
        contentEditable={<ContentEditable className="quillmere-rt-content" aria-label={label} />}
        ErrorBoundary={LexicalErrorBoundary}
      />
    </div>
  );
}
