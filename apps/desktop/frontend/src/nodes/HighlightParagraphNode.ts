import {
  $createParagraphNode,
  $getState,
  $setState,
  createState,
  NODE_STATE_DIRECT,
  ParagraphNode,
  type EditorConfig,
  type LexicalNode,
} from 'lexical';

export interface BlockHighlight {
  backgroundColor: string;
  color: string;
}

function isFilledText(value: unknown): value is string {
  return typeof value === 'string' && value.trim() !== '';
}

// Anything but two non-blank colour texts reads as no highlight. The value is
// rebuilt so that exactly these two keys are written, in this order.
export const blockHighlightState = createState('quillmereBlockHighlight', {
  parse: (value: unknown): BlockHighlight | null => {
    if (typeof value !== 'object' || value === null) {
      return null;
    }
    const { backgroundColor, color } = value as Record<string, unknown>;
    return isFilledText(backgroundColor) && isFilledText(color) ? { backgroundColor, color } : null;
  },
  isEqual: (a, b) => a === b || (a !== null && b !== null && a.backgroundColor === b.backgroundColor && a.color === b.color),
});

function applyHighlightStyle(element: HTMLElement, highlight: BlockHighlight | null): void {
  if (highlight === null) {
    element.removeAttribute('data-quillmere-block-highlight');
    for (const property of ['background-color', 'color', 'padding', 'border-radius']) {
      element.style.removeProperty(property);
    }
    return;
  }
  element.setAttribute('data-quillmere-block-highlight', 'true');
  element.style.backgroundColor = highlight.backgroundColor;
  element.style.color = highlight.color;
  element.style.padding = '0.25rem 0.5rem';
  element.style.borderRadius = '0.25rem';
}

/** A paragraph coloured with a copy of one palette entry's two colours. */
export class HighlightParagraphNode extends ParagraphNode {
  $config() {
    return this.config('quillmere-paragraph', {
      extends: ParagraphNode,
      stateConfigs: [{ stateConfig: blockHighlightState, flat: true }],
    });
  }

  getBlockHighlight(): BlockHighlight | null {
    return $getState(this, blockHighlightState);
  }

  setBlockHighlight(highlight: BlockHighlight | null): this {
    return $setState(this, blockHighlightState, highlight);
  }

  createDOM(config: EditorConfig): HTMLElement {
    const element = super.createDOM(config);
    applyHighlightStyle(element, $getState(this, blockHighlightState, NODE_STATE_DIRECT));
    return element;
  }

  updateDOM(prevNode: this, dom: HTMLElement, config: EditorConfig): boolean {
    const highlight = $getState(this, blockHighlightState, NODE_STATE_DIRECT);
    if (!blockHighlightState.isEqual(highlight, $getState(prevNode, blockHighlightState, NODE_STATE_DIRECT))) {
      applyHighlightStyle(dom, highlight);
    }
    return super.updateDOM(prevNode, dom, config);
  }
}

export function $createHighlightParagraphNode(highlight: BlockHighlight | null = null): HighlightParagraphNode {
  return new HighlightParagraphNode().setBlockHighlight(highlight);
}

export function $isHighlightParagraphNode(node: LexicalNode | null | undefined): node is HighlightParagraphNode {
  return node instanceof HighlightParagraphNode;
}

/**
 * Colours a paragraph (plain or already coloured) with the given colours, or,
 * with null, turns it back into a plain paragraph. Children, alignment,
 * indent and direction are kept either way.
 */
export function $setParagraphHighlight(paragraph: ParagraphNode, highlight: BlockHighlight | null): ParagraphNode {
  if (highlight !== null && $isHighlightParagraphNode(paragraph)) {
    return paragraph.setBlockHighlight(highlight);
  }
  if (highlight === null && !$isHighlightParagraphNode(paragraph)) {
    return paragraph;
  }
  const replacement = highlight === null ? $createParagraphNode() : $createHighlightParagraphNode(highlight);
  replacement
    .setFormat(paragraph.getFormatType())
    .setIndent(paragraph.getIndent())
    .setDirection(paragraph.getDirection())
    .setTextFormat(paragraph.getTextFormat())
    .setTextStyle(paragraph.getTextStyle());
  return paragraph.replace(replacement, true);
}
