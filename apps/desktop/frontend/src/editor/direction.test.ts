import { $createListItemNode } from '@lexical/list';
import { $createTextNode, $getRoot } from 'lexical';
import { describe, expect, it } from 'vitest';
import { headlessNoteEditor, savedAfterEdit } from '../test/editorTestUtils';
import { textDirection } from './direction';
import { serializeBody } from './serializeBody';

describe('textDirection', () => {
  it.each([
    ['abc', 'ltr'],
    ['שלום', 'rtl'],
    ['مرحبا', 'rtl'],
    ['日本語', 'ltr'],
    ['Ωμέγα', 'ltr'],
    ['123 שלום abc', 'rtl'],
    ['(42) - abc', 'ltr'],
    ['\u0301\u05d0', 'rtl'], // a combining mark is passed over
    ['\u05b0abc', 'ltr'], // so is a Hebrew point
    ['١٢٣ abc', 'ltr'], // Arabic-Indic digits are digits
    ['\u200fabc', 'rtl'], // the right-to-left mark is strong
    ['\u{10C00}', 'rtl'], // Old Turkic
    ['\u{10F70}', 'rtl'], // Old Uyghur
    ['\u{1E900}', 'rtl'], // Adlam
    ['\u05ff', 'rtl'], // unassigned in the Hebrew block
    ['Ⓐ', 'ltr'], // strong, but no letter
    ['⠁א', 'ltr'], // Braille is strong too
    ['\u{1D400}', 'ltr'], // outside the basic plane
    ['123 !?', null],
    ['', null],
  ])('%j is %s', (text, expected) => {
    expect(textDirection(text)).toBe(expected);
  });
});

const doc = (...children: object[]) =>
  JSON.stringify({ root: { children, direction: null, format: '', indent: 0, type: 'root', version: 1 } });
const text = (value: string) => ({ detail: 0, format: 0, mode: 'normal', style: '', text: value, type: 'text', version: 1 });
const element = (type: string, children: object[], fields: object = {}) => ({
  children,
  direction: 'ltr',
  format: '',
  indent: 0,
  type,
  version: 1,
  ...fields,
});
const list = (...items: object[]) => element('list', items, { listType: 'bullet', start: 1, tag: 'ul' });
const item = (...children: object[]) => element('listitem', children, { value: 1 });

// "type:direction" of every element, in document order.
function directions(saved: string): string[] {
  const found: string[] = [];
  const walk = (node: { type: string; direction?: unknown; children?: unknown[] }) => {
    if (node.children) {
      found.push(`${node.type}:${String(node.direction)}`);
      node.children.forEach((child) => walk(child as typeof node));
    }
  };
  walk(JSON.parse(saved).root);
  return found;
}

describe('stored directions', () => {
  it('takes each block direction from its own text and gives containers none', () => {
    const editor = headlessNoteEditor(
      doc(
        element('paragraph', [text('123 שלום')], { direction: null }),
        element('heading', [element('link', [text('abc')], { url: 'https://a.example' })], { tag: 'h2', direction: 'rtl' }),
        element('quote', [text('- 42')]),
        element('code', [text('abc')]),
        list(item(text('مرحبا')), item(list(item(text('x')))), item(text('y'))),
      ),
    );
    expect(directions(savedAfterEdit(editor))).toEqual([
      'root:null',
      'paragraph:rtl',
      'heading:ltr',
      'link:ltr', // inline elements keep what they had
      'quote:null',
      'code:null',
      'list:null',
      'listitem:rtl',
      'listitem:rtl', // wraps a nested list: follows the item before it
      'list:null',
      'listitem:ltr',
      'listitem:ltr',
    ]);
  });
});

describe('directions after an edit', () => {
  const start = doc(
    element('paragraph', [text('abc')]),
    element('paragraph', [element('link', [text('def')], { url: 'https://a.example' })]),
    list(item(text('ghi')), item(list(item(text('x')))), item(text('jkl'))),
  );
  // The text nodes in document order: abc, def, ghi, x, jkl.
  const $texts = () => $getRoot().getAllTextNodes();

  // Paragraph, paragraph, then the items ghi, the one wrapping the nested list, x and jkl.
  const L = 'ltr';
  const R = 'rtl';
  it.each([
    ['a paragraph retyped in Hebrew', () => $texts()[0].setTextContent('שלום'), [R, L, L, L, L, L]],
    ['the text of a link retyped in Arabic', () => $texts()[1].setTextContent('مرحبا'), [L, R, L, L, L, L]],
    ['an item retyped, and the item wrapping the list after it', () => $texts()[2].setTextContent('שלום'), [L, L, R, R, L, L]],
    ['the text of a paragraph removed', () => $texts()[0].remove(), [null, L, L, L, L, L]],
    [
      'an Arabic item put before the wrapping item',
      () => $texts()[2].getParentOrThrow().insertAfter($createListItemNode().append($createTextNode('مرحبا'))),
      [L, L, L, R, R, L, L],
    ],
  ])('follow %s, and the rest stay', (_name, edit, expected) => {
    const editor = headlessNoteEditor(start);
    editor.update(edit, { discrete: true });

    const blocks = directions(serializeBody(editor.getEditorState())).filter((d) => /^(paragraph|listitem):/.test(d));
    expect(blocks.map((d) => d.split(':')[1])).toEqual(expected.map(String));
  });
});
