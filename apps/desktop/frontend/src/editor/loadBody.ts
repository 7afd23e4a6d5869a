import {
  $createParagraphNode,
  $getRoot,
  $parseSerializedNode,
  RootNode,
  type ElementNode,
  type SerializedLexicalNode,
} from 'lexical';

/**
 * Fills the (empty) root of the active editor from a stored body. Throws when
 * the text is not JSON, has no root node, or names a type the editor does not
 * know. Inline nodes standing directly under the root, which the document
 * model itself refuses there, are wrapped into paragraphs.
 */
export function $loadBody(body: string): void {
  const document: unknown = JSON.parse(body);
  const root = typeof document === 'object' && document !== null ? (document as { root?: unknown }).root : undefined;
  if (typeof root !== 'object' || root === null || (root as { type?: unknown }).type !== 'root') {
    throw new Error('note body has no root node');
  }
  const { children, ...rootFields } = root as { children?: unknown } & SerializedLexicalNode;
  RootNode.importJSON(rootFields);
  const rootNode = $getRoot();
  let paragraph: ElementNode | null = null;
  for (const child of Array.isArray(children) ? (children as SerializedLexicalNode[]) : []) {
    const node = $parseSerializedNode(child);
    if (node.isInline()) {
      if (paragraph === null) {
        paragraph = $createParagraphNode();
        rootNode.append(paragraph);
      }
      paragraph.append(node);
    } else {
      paragraph = null;
      rootNode.append(node);
    }
  }
}
