import { describe, expect, it } from 'vitest';
import { headlessNoteEditor, savedAfterEdit } from '../test/editorTestUtils';

const root = (...children: object[]) => ({ children, direction: null, format: '', indent: 0, type: 'root', version: 1 });
const doc = (...children: object[]) => JSON.stringify({ root: root(...children) });
const text = (value: string, format = 0) => ({ detail: 0, format, mode: 'normal', style: '', text: value, type: 'text', version: 1 });
const paragraph = (children: object[], fields: object = {}) => ({
  children,
  direction: null,
  format: '',
  indent: 0,
  textFormat: 0,
  textStyle: '',
  type: 'paragraph',
  version: 1,
  ...fields,
});
const highlighted = (children: object[], fields: object = {}) => paragraph(children, { type: 'quillmere-paragraph', ...fields });
const YELLOW = { backgroundColor: '#FEF3C7', color: '#78350F' };
const image = { type: 'quillmere-image', version: 1, assetId: '0b4c6a8e-2d1f-4e3a-9c5b-7a6d8e9f0a1b', altText: '' };
const extension = {
  type: 'brevix-markdown-extension',
  version: 1,
  plugin: 'math',
  apiVersion: 2,
  name: 'formula',
  display: 'block',
  data: { tex: 'x^2' },
  source: '$$x^2$$',
  format: 0,
};
const list = (items: object[], fields: object = {}) => ({
  children: items,
  listType: 'bullet',
  start: 1,
  tag: 'ul',
  direction: null,
  format: '',
  indent: 0,
  type: 'list',
  version: 1,
  ...fields,
});
const item = (children: object[], fields: object = {}) => ({
  children,
  indent: 0,
  value: 1,
  direction: 'ltr',
  format: '',
  type: 'listitem',
  version: 1,
  ...fields,
});

// Stored bodies whose saved form follows the document format rather than
// what the editor model would write or keep on its own.
describe('saved body', () => {
  it.each([
    {
      name: 'wraps text and line breaks standing under the root into a paragraph',
      stored: doc(text('x'), { type: 'linebreak', version: 1 }, image, text('y')),
      saved: root(
        paragraph([text('x'), { type: 'linebreak', version: 1 }], { direction: 'ltr' }),
        image,
        paragraph([text('y')], { direction: 'ltr' }),
      ),
    },
    {
      name: 'writes a highlight only when both colours are given, always at the top level',
      stored: doc(
        highlighted([], { quillmereBlockHighlight: { ...YELLOW, extra: 1 } }),
        highlighted([], { quillmereBlockHighlight: { backgroundColor: ' ', color: '#78350F' } }),
        highlighted([], { $: { quillmereBlockHighlight: YELLOW } }),
        highlighted([], { quillmereBlockHighlight: YELLOW, $: { quillmereBlockHighlight: { backgroundColor: '#000000', color: '#FFFFFF' } } }),
      ),
      saved: root(
        highlighted([], { quillmereBlockHighlight: YELLOW }),
        highlighted([]),
        highlighted([], { quillmereBlockHighlight: YELLOW }),
        highlighted([], { quillmereBlockHighlight: YELLOW }),
      ),
    },
    {
      name: 'keeps state keys it does not know and drops the unsafe ones',
      // Parsed so that "__proto__" is an own key, as it is in a stored text.
      stored: doc(paragraph([], { $: JSON.parse('{"__proto__":{"x":1},"constructor":2,"prototype":3,"kitFuture":{"a":[1]}}') })),
      saved: root(paragraph([], { $: { kitFuture: { a: [1] } } })),
    },
    {
      name: 'writes pictures with their four keys only, and keeps Markdown extension blocks',
      stored: doc({ ...image, $: { note: 1 } }, extension),
      saved: root(image, extension),
    },
    {
      name: 'gives block containers no text format of their own',
      stored: doc(list([item([text('a', 1)])], { textFormat: 1, textStyle: 'color: red' })),
      saved: root(list([item([text('a', 1)])])),
    },
    {
      name: 'keeps task items as state of a bullet list',
      stored: doc(list([item([text('a')], { $: { brevixTask: true } }), item([text('b')], { value: 2, $: { brevixTask: true, brevixTaskChecked: true } })])),
      saved: root(list([item([text('a')], { $: { brevixTask: true } }), item([text('b')], { value: 2, $: { brevixTask: true, brevixTaskChecked: true } })])),
    },
  ])('$name', ({ stored, saved }) => {
    expect(JSON.parse(savedAfterEdit(headlessNoteEditor(stored)))).toEqual({ root: saved });
  });
});
