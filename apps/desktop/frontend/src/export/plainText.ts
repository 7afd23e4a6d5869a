// The page's plain text of a body. For every body the editor writes it equals
// the backend's; the two part only on texts that are not editor documents.

interface PlainNode {
  type?: unknown;
  text?: unknown;
  children?: unknown;
}

const blockTypes = new Set(['paragraph', 'quillmere-paragraph', 'heading', 'quote']);

function nodeText(node: PlainNode): string {
  if (node.type === 'linebreak') {
    return '\n';
  }
  let text = typeof node.text === 'string' ? node.text : '';
  if (Array.isArray(node.children)) {
    for (const child of node.children as PlainNode[]) {
      text += nodeText(child);
    }
  }
  return blockTypes.has(node.type as string) ? `${text}\n` : text;
}

export function extractPlainText(body: string): string {
  const trimmed = body.trim();
  if (trimmed === '') {
    return '';
  }
  try {
    const root = (JSON.parse(trimmed) as { root?: unknown }).root;
    return root ? nodeText(root as PlainNode).trim() : '';
  } catch {
    return trimmed;
  }
}
