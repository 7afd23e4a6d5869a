import { $generateHtmlFromNodes } from '@lexical/html';
import { $getRoot, $getSelection, $isRangeSelection } from 'lexical';
import { describe, expect, it } from 'vitest';
import { headlessNoteEditor, savedAfterEdit } from '../test/editorTestUtils';

const YELLOW = { backgroundColor: '#FEF3C7', color: '#78350F' };
const text = (value: string) => ({ detail: 0, format: 0, mode: 'normal', style: '', text: value, type: 'text', version: 1 });
const doc = (...children: object[]) =>
  JSON.stringify({ root: { children, direction: null, format: '', indent: 0, type: 'root', version: 1 } });
const block = (type: string, value: string, fields: object = {}) => ({
  children: value === '' ? [] : [text(value)],
  direction: value === '' ? null : 'ltr',
  format: 'center',
  indent: 0,
  textFormat: 0,
  textStyle: '',
  type,
  version: 1,
  ...fields,
});
const highlighted = (value: string) => block('quillmere-paragraph', value, { quillmereBlockHighlight: YELLOW });

describe('HighlightParagraphNode', () => {
  it.each([
    { caret: 0, before: '', after: 'abc' },
    { caret: 1, before: 'a', after: 'bc' },
    { caret: 3, before: 'abc', after: '' },
  ])('keeps the text before the caret coloured when Enter splits it at $caret', ({ caret, before, after }) => {
    const editor = headlessNoteEditor(doc(highlighted('abc')));
    editor.update(
      () => {
        const [abc] = $getRoot().getAllTextNodes();
        abc.select(caret, caret);
        const selection = $getSelection();
        if ($isRangeSelection(selection)) {
          selection.insertParagraph();
        }
      },
      { discrete: true },
    );

    expect(JSON.parse(savedAfterEdit(editor)).root.children).toEqual([highlighted(before), block('paragraph', after)]);
  });

  it('exports the highlight to HTML as a marked, coloured paragraph', () => {
    const editor = headlessNoteEditor(doc(highlighted('abc'), block('quillmere-paragraph', 'def')));
    const [coloured, plain] = editor
      .getEditorState()
      .read(() => {
        const container = document.createElement('div');
        container.innerHTML = $generateHtmlFromNodes(editor);
        return Array.from(container.children) as HTMLElement[];
      });

    expect(coloured.tagName).toBe('P');
    expect(coloured.getAttribute('data-quillmere-block-highlight')).toBe('true');
    expect(coloured.style).toMatchObject({
      backgroundColor: 'rgb(254, 243, 199)',
      color: 'rgb(120, 53, 15)',
      padding: '0.25rem 0.5rem',
      borderRadius: '0.25rem',
      textAlign: 'center',
    });
    expect(plain.hasAttribute('data-quillmere-block-highlight')).toBe(false);
    expect(plain.getAttribute('style')).toBe('text-align: center;');
  });
});
