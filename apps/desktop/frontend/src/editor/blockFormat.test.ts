import { $getRoot } from 'lexical';
import { describe, expect, it } from 'vitest';
import { headlessNoteEditor, savedAfterEdit } from '../test/editorTestUtils';
import { $setSelectedBlockType, type BlockType } from './blockFormat';

const text = (value: string) => ({ detail: 0, format: 0, mode: 'normal', style: '', text: value, type: 'text', version: 1 });
const doc = (block: object) =>
  JSON.stringify({ root: { children: [block], direction: null, format: '', indent: 0, type: 'root', version: 1 } });
const paragraph = { children: [text('a')], direction: 'ltr', format: '', indent: 0, textFormat: 0, textStyle: '', type: 'paragraph', version: 1 };
const list = (listType: string, itemState?: object) => ({
  children: [{ children: [text('a')], indent: 0, value: 1, direction: 'ltr', format: '', type: 'listitem', version: 1, ...(itemState && { $: itemState }) }],
  listType,
  start: 1,
  tag: listType === 'number' ? 'ol' : 'ul',
  direction: null,
  format: '',
  indent: 0,
  type: 'list',
  version: 1,
});
const TASK = { brevixTask: true };

function apply(stored: object, type: BlockType): object {
  const editor = headlessNoteEditor(doc(stored));
  editor.update(() => $getRoot().getAllTextNodes()[0].select(1, 1), { discrete: true });
  editor.update(() => $setSelectedBlockType(type), { discrete: true });
  return JSON.parse(savedAfterEdit(editor)).root.children[0];
}

describe('the toolbar lists', () => {
  it.each([
    { from: 'a paragraph', stored: paragraph, press: 'task', result: list('bullet', TASK) },
    { from: 'a bullet item', stored: list('bullet'), press: 'task', result: list('bullet', TASK) },
    { from: 'a task item', stored: list('bullet', TASK), press: 'task', result: paragraph },
    { from: 'a task item', stored: list('bullet', TASK), press: 'bullet', result: list('bullet') },
    { from: 'a task item', stored: list('bullet', TASK), press: 'number', result: list('number') },
    { from: 'a numbered item', stored: list('number'), press: 'number', result: paragraph },
  ] as const)('turn $from into $result.type with "$press"', ({ stored, press, result }) => {
    expect(apply(stored, press)).toEqual(result);
  });
});
