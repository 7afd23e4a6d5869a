import { $isListNode } from '@lexical/list';
import { UNORDERED_LIST, type ElementTransformer } from '@lexical/markdown';
import { $getNodeByKey, $isElementNode, type LexicalNode } from 'lexical';

// The list's node-state key under which the shortcut keeps its marker.
const MARKER = 'mdListMarker';

function $marker(list: LexicalNode): unknown {
  return list.exportJSON().$?.[MARKER];
}

// Keys of the list and of every list nested in it.
function $listKeys(node: LexicalNode | null, keys: string[]): string[] {
  if ($isListNode(node)) {
    keys.push(node.getKey());
  }
  if ($isElementNode(node)) {
    node.getChildren().forEach((child) => $listKeys(child, keys));
  }
  return keys;
}

/**
 * "- ", "* " or "+ " at the start of a paragraph makes a bullet list. The
 * list keeps the marker that started it: a line that joins an existing list
 * leaves that list's marker as it was.
 */
export const BULLET_LIST: ElementTransformer = {
  ...UNORDERED_LIST,
  replace: (parent, children, match, isImport) => {
    const lists = [parent.getPreviousSibling(), parent.getNextSibling()].flatMap((node) => $listKeys(node, []));
    const markers = new Map(lists.map((key) => [key, $marker($getNodeByKey(key)!)]));
    const replaced = UNORDERED_LIST.replace(parent, children, match, isImport);
    for (const [key, marker] of markers) {
      const list = $getNodeByKey(key);
      if (list !== null && list.isAttached() && $marker(list) !== marker) {
        const json = list.exportJSON();
        const state = { ...json.$ };
        if (marker === undefined) {
          delete state[MARKER];
        } else {
          state[MARKER] = marker;
        }
        list.updateFromJSON({ ...json, $: state });
      }
    }
    return replaced;
  },
};
