import { $findMatchingParent } from '@lexical/utils';
import { $getSelection, $isRangeSelection, type LexicalNode } from 'lexical';

/** The nodes of one kind that the selection touches or stands inside, each once, in document order. */
export function $selectedOf<T extends LexicalNode>(is: (node: LexicalNode) => node is T): T[] {
  const selection = $getSelection();
  if (!$isRangeSelection(selection)) {
    return [];
  }
  const found = new Map<string, T>();
  for (const node of [selection.anchor.getNode(), ...selection.getNodes(), selection.focus.getNode()]) {
    const match = $findMatchingParent(node, is);
    if (match !== null) {
      found.set(match.getKey(), match as T);
    }
  }
  return [...found.values()];
}
