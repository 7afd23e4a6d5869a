import type { EditorState, SerializedLexicalNode } from 'lexical';

type SerializedNode = SerializedLexicalNode & { children?: SerializedNode[]; textFormat?: number; textStyle?: string };

// Block containers: text is never typed straight into them.
const BLOCK_CONTAINERS = new Set(['list', 'table', 'tablerow']);

function isBlockContainer(node: SerializedNode): boolean {
  if (BLOCK_CONTAINERS.has(node.type)) {
    return true;
  }
  // An item that only wraps a nested list.
  return node.type === 'listitem' && node.children?.length === 1 && node.children[0].type === 'list';
}

// The live editor copies the format and style of the first text below an
// element onto the element itself while it renders, lists and tables
// included. For a block container that is a rendering cache, not the format
// newly typed text takes, so it is not part of the stored document.
function dropRenderedTextFormat(node: SerializedNode): void {
  if (node.children === undefined) {
    return;
  }
  if (isBlockContainer(node)) {
    delete node.textFormat;
    delete node.textStyle;
  }
  node.children.forEach(dropRenderedTextFormat);
}

/** The stored form of a document: one compact JSON text. */
export function serializeBody(editorState: EditorState): string {
  const document = editorState.toJSON();
  dropRenderedTextFormat(document.root as SerializedNode);
  return JSON.stringify(document);
}
