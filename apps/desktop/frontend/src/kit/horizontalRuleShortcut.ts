import type { ElementTransformer } from '@lexical/markdown';
import {
  $createHorizontalRuleNode,
  $isHorizontalRuleNode,
  HorizontalRuleNode,
} from '@lexical/react/LexicalHorizontalRuleNode';

/** "---", "***" or "___" and a space at the start of a paragraph make a rule. */
export const HORIZONTAL_RULE: ElementTransformer = {
  type: 'element',
  dependencies: [HorizontalRuleNode],
  regExp: /^(---|\*\*\*|___)\s?$/,
  export: (node) => ($isHorizontalRuleNode(node) ? '***' : null),
  replace: (parent, _children, _match, isImport) => {
    const rule = $createHorizontalRuleNode();
    // Typed at the end of the document, the paragraph stays below the rule for the caret.
    if (isImport || parent.getNextSibling() !== null) {
      parent.replace(rule);
    } else {
      parent.insertBefore(rule);
    }
    rule.selectNext();
  },
};
