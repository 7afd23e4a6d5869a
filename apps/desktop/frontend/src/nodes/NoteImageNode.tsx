import {
  $getDocument,
  DecoratorNode,
  nodeSchema,
  stringValue,
  withField,
  type DOMExportOutput,
  type LexicalNode,
  type SerializedLexicalNode,
} from 'lexical';
import type { JSX } from 'react';
import { resolveExportImageUrl } from './imageUrlResolver';
import { NoteImage } from './NoteImage';

export interface SerializedNoteImageNode extends SerializedLexicalNode {
  type: 'quillmere-image';
  assetId: string;
  altText: string;
}

const noteImageSchema = nodeSchema<NoteImageNode>()({
  assetId: withField(stringValue(), { field: '__assetId' }),
  altText: withField(stringValue(), { field: '__altText' }),
});

/** A picture stored beside the note, shown as a block of its own. */
export class NoteImageNode extends DecoratorNode<JSX.Element> {
  __assetId: string;
  __altText: string;

  $config() {
    return this.config('quillmere-image', { extends: DecoratorNode, json: noteImageSchema });
  }

  constructor(assetId = '', altText = '', key?: string) {
    super(key);
    this.__assetId = assetId;
    this.__altText = altText;
  }

  getAssetId(): string {
    return this.getLatest().__assetId;
  }

  getAltText(): string {
    return this.getLatest().__altText;
  }

  // Exactly these four keys in this order, and never node state.
  exportJSON(): SerializedNoteImageNode {
    const self = this.getLatest();
    return { type: 'quillmere-image', version: 1, assetId: self.__assetId, altText: self.__altText };
  }

  exportDOM(): DOMExportOutput {
    const element = $getDocument().createElement('img');
    element.alt = this.getAltText();
    const url = resolveExportImageUrl(this.getAssetId());
    if (url) {
      element.src = url;
    } else {
      element.setAttribute('data-quillmere-image', this.getAssetId());
    }
    return { element };
  }

  createDOM(): HTMLElement {
    const element = $getDocument().createElement('div');
    element.className = 'quillmere-note-image-block';
    return element;
  }

  updateDOM(): false {
    return false;
  }

  isInline(): false {
    return false;
  }

  getTextContent(): string {
    return '';
  }

  decorate(): JSX.Element {
    return <NoteImage assetId={this.__assetId} altText={this.__altText} />;
  }
}

export function $createNoteImageNode(assetId: string): NoteImageNode {
  return new NoteImageNode(assetId);
}

export function $isNoteImageNode(node: LexicalNode | null | undefined): node is NoteImageNode {
  return node instanceof NoteImageNode;
}
