import { describe, expect, it, vi } from 'vitest';
import { buildNoteHtmlDocument, exportDocumentTitle, type ExportNoteRecord } from './noteHtmlDocument';

// Small stored documents in the editor's form.
const text = (value: string) => ({ detail: 0, format: 0, mode: 'normal', style: '', text: value, type: 'text', version: 1 });
const block = (type: string, children: object[], extra: object = {}) => ({
  children,
  direction: null,
  format: '',
  indent: 0,
  ...extra,
  type,
  version: 1,
});
const paragraph = (value: string) => block('paragraph', [text(value)], { textFormat: 0, textStyle: '' });
const image = (assetId: string) => ({ type: 'quillmere-image', version: 1, assetId, altText: '' });
const cell = (value: string, headerState: number) =>
  block('tablecell', [paragraph(value)], { backgroundColor: null, colSpan: 1, headerState, rowSpan: 1 });
const body = (...children: object[]) => JSON.stringify({ root: block('root', children) });

const note = (fields: Partial<ExportNoteRecord>): ExportNoteRecord => ({
  id: 'n1',
  title: '',
  body: '',
  noteDate: '',
  participants: [],
  ...fields,
});

const noImages = vi.fn(() => Promise.reject(new Error('no images here')));

/** The document's body part as elements. */
function parsed(html: string): Document {
  return new DOMParser().parseFromString(html, 'text/html');
}

describe('buildNoteHtmlDocument', () => {
  it('fills the document template byte for byte', async () => {
    const html = await buildNoteHtmlDocument(
      note({
        title: ` Q&A <draft> "v2" it's `,
        body: body(paragraph('Hello')),
        noteDate: ' 2026-12-11T09:30:00Z ',
        participants: ['Anna', 'Ben & Co'],
      }),
      noImages,
    );

    expect(html).toBe(
      [
        '<!DOCTYPE html>',
        '<html lang="en">',
        '<head>',
        '<meta charset="utf-8"/>',
        `<title>Q&amp;A &lt;draft&gt; &quot;v2&quot; it's</title>`,
        '<style>',
        'body { font-family: system-ui, sans-serif; line-height: 1.5; max-width: 720px; margin: 2rem auto; padding: 0 1rem; color: #111; }',
        'h1 { font-size: 1.75rem; margin-bottom: 0.5rem; }',
        '.meta { color: #555; font-size: 0.95rem; margin: 0.25rem 0; }',
        'p { margin: 0.65em 0; }',
        'img { max-width: 100%; height: auto; border-radius: 6px; display: block; margin: 0.75em 0; }',
        'blockquote { border-left: 3px solid #ccc; margin-left: 0; padding-left: 1rem; color: #333; }',
        'pre { background: #f4f4f5; padding: 0.75rem 1rem; border-radius: 6px; overflow-x: auto; }',
        'code { background: #f4f4f5; padding: 0.1rem 0.25rem; border-radius: 4px; }',
        'hr { border: none; border-top: 1px solid #ddd; margin: 1.5rem 0; }',
        'table { border-collapse: collapse; width: 100%; margin: 0.75em 0; }',
        'th, td { border: 1px solid #ddd; padding: 0.35rem 0.5rem; text-align: left; }',
        '</style>',
        '</head>',
        '<body>',
        `<h1>Q&amp;A &lt;draft&gt; &quot;v2&quot; it's</h1>`,
        '<p class="meta"><strong>Date:</strong> 2026-12-11T09:30:00Z</p><p class="meta"><strong>Participants:</strong> Anna, Ben &amp; Co</p>',
        '<p><span style="white-space: pre-wrap;">Hello</span></p>',
        '</body>',
        '</html>',
        '',
      ].join('\n'),
    );
    expect(noImages).not.toHaveBeenCalled();
  });

  it('leaves the meta and body lines empty for a blank note, titled "note"', async () => {
    const full = await buildNoteHtmlDocument(note({ title: 'x', body: body(paragraph('y')), noteDate: 'd', participants: ['p'] }), noImages);
    const blank = await buildNoteHtmlDocument(note({ title: ' \t ', noteDate: '  ' }), noImages);

    const lines = blank.split('\n');
    expect(lines).toHaveLength(26);
    expect(lines.at(-1)).toBe('');
    expect([lines[4], lines[20], lines[21], lines[22]]).toEqual(['<title>note</title>', '<h1>note</h1>', '', '']);
    // Everything else is the fixed text of the template.
    const fixed = (doc: string) => doc.split('\n').filter((_line, index) => ![4, 20, 21, 22].includes(index));
    expect(fixed(blank)).toEqual(fixed(full));
  });

  it('fetches a picture used twice once, all pictures at the same time, and embeds it twice', async () => {
    const pending = new Map<string, (url: string) => void>();
    const fetchImage = vi.fn(
      (_noteId: string, assetId: string) => new Promise<string>((resolve) => pending.set(assetId, resolve)),
    );
    const building = buildNoteHtmlDocument(note({ body: body(image('a'), paragraph('between'), image('b'), image('a')) }), fetchImage);

    await vi.waitFor(() => expect(pending.size).toBe(2));
    expect(fetchImage.mock.calls).toEqual([
      ['n1', 'a'],
      ['n1', 'b'],
    ]);
    pending.get('b')!(' data:image/png;base64,Qg== ');
    pending.get('a')!('data:image/png;base64,QQ==');

    const images = [...parsed(await building).querySelectorAll('img')];
    expect(images.map((img) => img.getAttribute('src'))).toEqual([
      'data:image/png;base64,QQ==',
      ' data:image/png;base64,Qg== ',
      'data:image/png;base64,QQ==',
    ]);
  });

  it.each([
    ['cannot be fetched', () => Promise.reject(new Error('image not found'))],
    ['comes back blank', () => Promise.resolve(' \n')],
  ])('exports a picture that %s without src, marked with its asset id', async (_case, fetchImage) => {
    const html = await buildNoteHtmlDocument(note({ body: body(image('lost-1')) }), fetchImage);

    const img = parsed(html).querySelector('img')!;
    expect(img.hasAttribute('src')).toBe(false);
    expect(img.getAttribute('data-quillmere-image')).toBe('lost-1');
    expect(img.getAttribute('alt')).toBe('');
  });

  it('keeps tables, highlighted paragraphs and lists as elements; a task item is a plain list item', async () => {
    const html = await buildNoteHtmlDocument(
      note({
        body: body(
          block('table', [
            block('tablerow', [cell('Name', 1), cell('Role', 1)]),
            block('tablerow', [cell('Anna', 0), cell('Chair', 0)]),
          ]),
          {
            ...block('quillmere-paragraph', [text('Decided')], { textFormat: 0, textStyle: '' }),
            quillmereBlockHighlight: { backgroundColor: '#FEF3C7', color: '#78350F' },
          },
          block('list', [{ ...block('listitem', [text('buy milk')], { indent: 0, value: 1 }), $: { brevixTask: true } }], {
            listType: 'bullet',
            start: 1,
            tag: 'ul',
          }),
        ),
      }),
      noImages,
    );

    const doc = parsed(html);
    expect([...doc.querySelectorAll('table tr')].map((row) => [...row.children].map((c) => `${c.tagName} ${c.textContent}`))).toEqual([
      ['TH Name', 'TH Role'],
      ['TD Anna', 'TD Chair'],
    ]);
    const highlighted = doc.querySelector<HTMLElement>('p[data-quillmere-block-highlight="true"]')!;
    expect(highlighted.textContent).toBe('Decided');
    expect(highlighted.getAttribute('style')).toBe(
      'background-color: rgb(254, 243, 199); color: rgb(120, 53, 15); padding: 0.25rem 0.5rem; border-radius: 0.25rem;',
    );
    const item = doc.querySelector('ul > li')!;
    expect(item.textContent).toBe('buy milk');
    expect(item.hasAttribute('role')).toBe(false);
    expect(html).not.toMatch(/class="quillmere/);
  });

  it('leaves out of the style attributes the declarations that could load a resource', async () => {
    const styled = (value: string, style: string) => ({ ...text(value), style });
    const html = await buildNoteHtmlDocument(
      note({
        body: body(
          block(
            'paragraph',
            [
              styled('a', 'content:url(file:///tmp/secret.png)'),
              styled('b', 'color: red; background-image: URL(http://127.0.0.1:1/run)'),
              styled('c', 'font-weight: bold; list-style-image: url(http://127.0.0.1:1/list)'),
            ],
            { textFormat: 0, textStyle: 'background-image:url(http://127.0.0.1:1/paragraph)' },
          ),
          {
            ...block('quillmere-paragraph', [text('d')], { textFormat: 0, textStyle: '' }),
            quillmereBlockHighlight: { backgroundColor: 'red;background:url(http://127.0.0.1:1/highlight)', color: '#000' },
          },
        ),
      }),
      noImages,
    );

    expect(html).not.toMatch(/url\(/i);
    const spans = [...parsed(html).querySelectorAll('span')];
    expect(spans.map((span) => [span.textContent, span.getAttribute('style')])).toEqual([
      ['a', 'white-space: pre-wrap;'],
      ['b', 'color: red; white-space: pre-wrap;'],
      ['c', 'font-weight: bold; white-space: pre-wrap;'],
      ['d', 'white-space: pre-wrap;'],
    ]);
  });

  it('renders a root without children as one empty paragraph', async () => {
    const html = await buildNoteHtmlDocument(note({ body: body() }), noImages);

    expect(html.split('\n')[22]).toBe('<p><br></p>');
  });

  it.each([
    ['text that is not JSON', 'meeting notes', /JSON/],
    ['JSON without a root node', '{"text":"x"}', /note body has no root node/],
    ['a node type the editor does not know', body({ type: 'poll', version: 1 }), /poll/],
  ])('fails on %s', async (_case, stored, message) => {
    await expect(buildNoteHtmlDocument(note({ body: stored }), noImages)).rejects.toThrow(message);
  });
});

describe('exportDocumentTitle', () => {
  it.each([
    ['the trimmed title', ' Plan ', body(paragraph('first')), 'Plan'],
    ['the first line of the body', '  ', body(paragraph('  '), paragraph(' Shopping list '), paragraph('eggs')), 'Shopping list'],
    ['the first line of a body that is no document', '', ' just words\nmore ', 'just words'],
    ['"note" when both are blank', '\u00a0', body(paragraph(' ')), 'note'],
  ])('is %s', (_case, title, stored, expected) => {
    expect(exportDocumentTitle(note({ title, body: stored }))).toBe(expected);
  });
});
