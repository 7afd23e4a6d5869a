import {
  $getDocument,
  DecoratorNode,
  type LexicalParseJSON,
  type SerializedLexicalNode,
} from 'lexical';

export interface SerializedMarkdownExtensionNode extends SerializedLexicalNode {
  type: 'brevix-markdown-extension';
  plugin: string;
  apiVersion: number;
  name: string;
  display: 'block' | 'inline';
  data: unknown;
  source: string;
  format: number;
}

function text(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

function integer(value: unknown): number {
  return typeof value === 'number' && Number.isFinite(value) ? value : 0;
}

/**
 * The kit's placeholder for a Markdown extension block or span. Only a
 * Markdown import makes one; the editor keeps it so that such a document
 * opens and saves unchanged, and shows nothing for it.
 */
export class MarkdownExtensionNode extends DecoratorNode<null> {
  __plugin = '';
  __apiVersion = 0;
  __name = '';
  __display: 'block' | 'inline' = 'block';
  __data: unknown = null;
  __source = '';
  __textFormat = 0;

  $config() {
    return this.config('brevix-markdown-extension', { extends: DecoratorNode });
  }

  afterCloneFrom(prevNode: this): void {
    super.afterCloneFrom(prevNode);
    this.__plugin = prevNode.__plugin;
    this.__apiVersion = prevNode.__apiVersion;
    this.__name = prevNode.__name;
    this.__display = prevNode.__display;
    this.__data = prevNode.__data;
    this.__source = prevNode.__source;
    this.__textFormat = prevNode.__textFormat;
  }

  updateFromJSON(serializedNode: LexicalParseJSON<SerializedLexicalNode>): this {
    const json = serializedNode as Record<string, unknown>;
    const self = super.updateFromJSON(serializedNode).getWritable();
    self.__plugin = text(json.plugin);
    self.__apiVersion = integer(json.apiVersion);
    self.__name = text(json.name);
    self.__display = json.display === 'inline' ? 'inline' : 'block';
    self.__data = json.data === undefined ? null : json.data;
    self.__source = text(json.source);
    self.__textFormat = self.__display === 'block' ? 0 : integer(json.format);
    return self;
  }

  exportJSON(): SerializedMarkdownExtensionNode {
    const self = this.getLatest();
    return {
      type: 'brevix-markdown-extension',
      version: 1,
      plugin: self.__plugin,
      apiVersion: self.__apiVersion,
      name: self.__name,
      display: self.__display,
      data: self.__data,
      source: self.__source,
      format: self.__textFormat,
    };
  }

  createDOM(): HTMLElement {
    const element = $getDocument().createElement(this.__display === 'inline' ? 'span' : 'div');
    element.hidden = true;
    return element;
  }

  updateDOM(prevNode: this): boolean {
    return prevNode.__display !== this.__display;
  }

  isInline(): boolean {
    return this.getLatest().__display === 'inline';
  }

  getTextContent(): string {
    return '';
  }

  decorate(): null {
    return null;
  }
}
