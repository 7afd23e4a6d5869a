import { createHeadlessEditor } from '@lexical/headless';
import { act, render } from '@testing-library/react';
import { $getRoot, $getSelection, $isRangeSelection, type LexicalEditor } from 'lexical';
import type { ReactNode } from 'react';
import { vi, type Mock } from 'vitest';
import { LocaleProvider } from '../context/LocaleProvider';
import { registerBlockDirections } from '../editor/direction';
import { $loadBody } from '../editor/loadBody';
import { serializeBody } from '../editor/serializeBody';
import { richTextNodes } from '../kit/richTextNodes';
import { noteNodes } from '../nodes/noteNodes';
import { installFakeShell } from './fakeShell';

// jsdom has no layout; the editor measures the caret to scroll it into view.
if (typeof Range.prototype.getBoundingClientRect !== 'function') {
  Range.prototype.getBoundingClientRect = () => new DOMRect();
  Range.prototype.getClientRects = () => [] as unknown as DOMRectList;
}

type BoundMethod = Mock<(...args: unknown[]) => Promise<unknown>>;

const SIGNATURES = ['iVBORw0KGgo', 'R0lG', '/9j/'];

// jsdom loads and decodes no pictures: here a picture is a data URL whose
// bytes begin as a PNG's, a GIF's or a JPEG's do.
function decodeBySignature(this: HTMLImageElement): Promise<void> {
  const base64 = this.src.slice(this.src.indexOf(',') + 1);
  return SIGNATURES.some((signature) => base64.startsWith(signature))
    ? Promise.resolve()
    : Promise.reject(new DOMException('Loading error.', 'EncodingError'));
}

/**
 * A shell whose language is English, plus the given bound methods and
 * clipboard picture (base64 PNG), and a page that decodes pictures.
 */
export function installEditorShell(methods: Record<string, BoundMethod> = {}, clipboardImage?: string) {
  Object.defineProperty(HTMLImageElement.prototype, 'decode', { value: decodeBySignature, configurable: true });
  return installFakeShell({ GetLanguage: vi.fn(async () => 'en'), ...methods }, clipboardImage);
}

/** Renders inside the providers the note views need, and lets their effects settle. */
export async function renderInPage(ui: ReactNode) {
  const result = render(<LocaleProvider>{ui}</LocaleProvider>);
  await settle();
  return result;
}

export async function settle(): Promise<void> {
  await act(async () => {
    await new Promise((resolve) => setTimeout(resolve, 0));
  });
}

/** The editor behind the (first) editable area on the page. */
export function pageEditor(): LexicalEditor {
  const element = document.querySelector('[data-lexical-editor]') as (HTMLElement & { __lexicalEditor?: LexicalEditor }) | null;
  if (!element?.__lexicalEditor) {
    throw new Error('no editor on the page');
  }
  return element.__lexicalEditor;
}

export async function update(editor: LexicalEditor, change: () => void): Promise<void> {
  await act(async () => {
    editor.update(change, { discrete: true });
  });
}

/** Types text one character at a time, as keystrokes arrive. */
export async function typeText(editor: LexicalEditor, text: string): Promise<void> {
  for (const character of text) {
    await update(editor, () => {
      const selection = $getSelection();
      if ($isRangeSelection(selection)) {
        selection.insertText(character);
      }
    });
  }
}

/** An editor without a page, with the note editor's nodes and its own rules for the stored form. */
export function headlessNoteEditor(body?: string): LexicalEditor {
  const editor = createHeadlessEditor({
    namespace: 'test',
    nodes: [...richTextNodes, ...noteNodes],
    onError: (error) => {
      throw error;
    },
  });
  registerBlockDirections(editor);
  if (body !== undefined) {
    editor.update(() => $loadBody(body), { discrete: true });
  }
  return editor;
}

/** What saving would store after a change touching the whole document. */
export function savedAfterEdit(editor: LexicalEditor): string {
  editor.update(() => $getRoot().markDirty(), { discrete: true });
  return serializeBody(editor.getEditorState());
}
