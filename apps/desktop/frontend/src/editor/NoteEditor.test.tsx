import { act, cleanup, fireEvent, screen, within } from '@testing-library/react';
import { $getRoot, $getSelection, $isRangeSelection, INSERT_PARAGRAPH_COMMAND, PASTE_COMMAND, type LexicalEditor } from 'lexical';
import { Component, type ReactNode } from 'react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import {
  installEditorShell,
  pageEditor,
  renderInPage,
  settle,
  typeText,
  update,
} from '../test/editorTestUtils';
import { chooseFromMenu } from '../test/menus';
import { NoteEditor } from './NoteEditor';

const PARAGRAPH =
  '{"children":[{"detail":0,"format":0,"mode":"normal","style":"","text":"abc","type":"text","version":1}],"direction":"ltr","format":"","indent":0,"textFormat":0,"textStyle":"","type":"quillmere-paragraph","version":1,"quillmereBlockHighlight":{"backgroundColor":"#FEF3C7","color":"#78350F"}}';
const ITEM1 =
  '{"children":[{"detail":0,"format":1,"mode":"normal","style":"","text":"def","type":"text","version":1}],"indent":0,"value":1,"direction":"ltr","format":"","type":"listitem","version":1,"$":{"brevixTask":true}}';
const ITEM2 =
  '{"children":[{"detail":0,"format":0,"mode":"normal","style":"","text":"ghi","type":"text","version":1}],"indent":0,"value":2,"direction":"ltr","format":"","type":"listitem","version":1,"$":{"brevixTask":true,"brevixTaskChecked":true}}';
const LIST = `{"children":[${ITEM1},${ITEM2}],"listType":"bullet","start":1,"tag":"ul","direction":null,"format":"","indent":0,"type":"list","version":1}`;
const EXAMPLE = `{"root":{"children":[${PARAGRAPH},${LIST}],"direction":null,"format":"","indent":0,"type":"root","version":1}}`;

const YELLOW = { id: 'yellow', name: 'Yellow', backgroundColor: '#FEF3C7', color: '#78350F', sortOrder: 0 };

function lastSaved(onChange: ReturnType<typeof vi.fn>): string {
  return (onChange.mock.lastCall?.[0] as () => string)();
}

async function openEditor(body: string) {
  const onChange = vi.fn();
  const onPictureError = vi.fn();
  await renderInPage(<NoteEditor noteId="note-1" body={body} onChange={onChange} onPictureError={onPictureError} />);
  return { onChange, onPictureError, editor: pageEditor() };
}

async function press(name: string) {
  await act(async () => {
    fireEvent.click(screen.getByRole('button', { name }));
  });
  await settle();
}

beforeEach(() => {
  installEditorShell({ ListBlockHighlightColors: vi.fn(async () => [YELLOW]) });
});

describe('NoteEditor', () => {
  it('writes the stored form of a coloured paragraph and two task items, byte for byte', async () => {
    const { onChange, editor } = await openEditor('');
    await update(editor, () => $getRoot().selectEnd());
    await typeText(editor, 'abc');
    await chooseFromMenu('Paragraph colour', 'highlight-yellow');
    await act(async () => {
      editor.dispatchCommand(INSERT_PARAGRAPH_COMMAND, undefined);
    });
    await press('Task list');
    await typeText(editor, 'def');
    await act(async () => {
      editor.dispatchCommand(INSERT_PARAGRAPH_COMMAND, undefined);
    });
    await typeText(editor, 'ghi');
    await update(editor, () => {
      const def = $getRoot().getAllTextNodes().find((node) => node.getTextContent() === 'def');
      def?.select(0, 3);
    });
    await press('Bold');
    const second = document.querySelectorAll('li')[1];
    expect(second.getAttribute('data-quillmere-task')).toBe('unchecked');
    await act(async () => {
      fireEvent.click(second, { clientX: 1 });
    });

    expect(second.getAttribute('data-quillmere-task')).toBe('checked');
    expect(lastSaved(onChange)).toBe(EXAMPLE);
  });

  it.each([
    ['the empty body', ''],
    ['a stored document', EXAMPLE],
    [
      'a document the editor normalises',
      '{"root":{"children":[{"detail":0,"format":0,"mode":"normal","style":"","text":"x","type":"text","version":1}],"direction":"rtl","format":"","indent":0,"type":"root","version":1}}',
    ],
  ])('writes nothing when %s is opened and the caret moves', async (_name, body) => {
    const { onChange, editor } = await openEditor(body);
    await update(editor, () => $getRoot().selectStart());
    await update(editor, () => $getRoot().selectEnd());
    await settle();

    expect(onChange).not.toHaveBeenCalled();
  });

  it('hands over each change as a reader of the document of that moment, written out only when read', async () => {
    const { onChange, editor } = await openEditor('');
    await update(editor, () => $getRoot().selectEnd());
    await typeText(editor, 'ab');
    const readAfterTwoKeys = onChange.mock.lastCall?.[0] as () => string;
    await typeText(editor, 'cd');

    const paragraphText = (body: string) => JSON.parse(body).root.children[0].children[0].text;
    expect(paragraphText(readAfterTwoKeys())).toBe('ab');
    expect(paragraphText(lastSaved(onChange))).toBe('abcd');
    expect(readAfterTwoKeys()).toBe(readAfterTwoKeys());
  });

  it('keeps a state key it does not know through a load, an edit and the save', async () => {
    const stored = EXAMPLE.replace('"$":{"brevixTask":true}}', '"$":{"brevixTask":true,"kitFuture":{"level":[1,2]}}}');
    const { onChange, editor } = await openEditor(stored);
    await update(editor, () => {
      const abc = $getRoot().getAllTextNodes().find((node) => node.getTextContent() === 'abc');
      abc?.select(3, 3);
    });
    await typeText(editor, '!');

    expect(lastSaved(onChange)).toBe(stored.replace('"text":"abc"', '"text":"abc!"'));
  });

  it.each([
    { typed: '* a', listState: { mdListMarker: '*' }, itemState: undefined },
    { typed: '+ a', listState: { mdListMarker: '+' }, itemState: undefined },
    { typed: '- a', listState: undefined, itemState: undefined },
    { typed: '- [ ] a', listState: undefined, itemState: { brevixTask: true } },
    { typed: '- [x] a', listState: undefined, itemState: { brevixTask: true, brevixTaskChecked: true } },
  ])('turns the typed "$typed" into a bullet list', async ({ typed, listState, itemState }) => {
    const { onChange, editor } = await openEditor('');
    await update(editor, () => $getRoot().selectEnd());
    await typeText(editor, typed);

    const [list] = JSON.parse(lastSaved(onChange)).root.children;
    expect(list).toMatchObject({ type: 'list', listType: 'bullet' });
    expect(list.$).toEqual(listState);
    expect(list.children[0].$).toEqual(itemState);
    expect(list.children[0].children[0].text).toBe('a');
  });

  it.each([
    { first: '* c', then: '+ d', listState: { mdListMarker: '*' } },
    { first: '+ c', then: '- d', listState: { mdListMarker: '+' } },
    { first: '- c', then: '* d', listState: undefined },
  ])('keeps the marker that started the list when "$then" joins it', async ({ first, then, listState }) => {
    const { onChange, editor } = await openEditor('');
    await update(editor, () => $getRoot().selectEnd());
    await typeText(editor, first);
    for (let i = 0; i < 2; i++) {
      await act(async () => {
        editor.dispatchCommand(INSERT_PARAGRAPH_COMMAND, undefined);
      });
    }
    await typeText(editor, then);

    const [list, ...rest] = JSON.parse(lastSaved(onChange)).root.children;
    expect(rest).toEqual([]);
    expect(list.children.map((item: { children: Array<{ text: string }> }) => item.children[0].text)).toEqual(['c', 'd']);
    expect(list.$).toEqual(listState);
  });

  it('turns a typed "--- " into a rule followed by an empty paragraph', async () => {
    const { onChange, editor } = await openEditor('');
    await update(editor, () => $getRoot().selectEnd());
    await typeText(editor, '--- ');

    const types = JSON.parse(lastSaved(onChange)).root.children.map((node: { type: string }) => node.type);
    expect(types).toEqual(['horizontalrule', 'paragraph']);
  });

  it.each([
    { keys: [], focused: 'Text style' },
    { keys: ['ArrowRight'], focused: 'Bold' },
    { keys: ['ArrowRight', 'ArrowRight', 'ArrowLeft'], focused: 'Bold' },
    { keys: ['ArrowLeft'], focused: 'Paragraph colour' },
    { keys: ['End', 'ArrowRight'], focused: 'Text style' },
    { keys: ['ArrowRight', 'Home'], focused: 'Text style' },
  ])('makes the toolbar one Tab stop whose buttons $keys reach', async ({ keys, focused }) => {
    await openEditor('');
    const buttons = within(screen.getByRole('toolbar', { name: 'Formatting' })).getAllByRole('button');
    await act(async () => buttons[0].focus());
    for (const key of keys) {
      fireEvent.keyDown(document.activeElement!, { key });
      await settle();
    }

    expect(buttons.filter((button) => button.tabIndex >= 0)).toEqual([document.activeElement]);
    expect(document.activeElement?.getAttribute('aria-label')).toBe(focused);
  });

  it('links the selected text from the link field, opening in a new window', async () => {
    const { onChange, editor } = await openEditor('');
    await update(editor, () => $getRoot().selectEnd());
    await typeText(editor, 'see here');
    await update(editor, () => {
      const [text] = $getRoot().getAllTextNodes();
      text.select(4, 8);
    });
    await press('Link');
    const address = screen.getByRole('textbox', { name: 'Link address' });
    fireEvent.change(address, { target: { value: 'example.org' } });
    await act(async () => {
      fireEvent.submit(address);
    });

    const [paragraph] = JSON.parse(lastSaved(onChange)).root.children;
    expect(paragraph.children[1]).toMatchObject({
      type: 'link',
      url: 'https://example.org',
      target: '_blank',
      rel: 'noopener noreferrer',
      children: [{ text: 'here' }],
    });
  });

  it('links an address typed without a scheme when Apply is pressed, which the browser would refuse as a URL', async () => {
    const { onChange, editor } = await openEditor('');
    await update(editor, () => $getRoot().selectEnd());
    await typeText(editor, 'docs');
    await update(editor, () => $getRoot().getAllTextNodes()[0].select(0, 4));
    await press('Link');
    fireEvent.change(screen.getByRole('textbox', { name: 'Link address' }), { target: { value: 'example.org' } });
    await press('Apply');

    const [paragraph] = JSON.parse(lastSaved(onChange)).root.children;
    expect(paragraph.children[0]).toMatchObject({ type: 'link', url: 'https://example.org', children: [{ text: 'docs' }] });
  });

  // "alpha beta" with "beta" selected, and the link field open with an address typed.
  async function linkFieldOverBeta() {
    const { onChange, editor } = await openEditor('');
    await update(editor, () => $getRoot().selectEnd());
    await typeText(editor, 'alpha beta');
    await update(editor, () => $getRoot().getAllTextNodes()[0].select(6, 10));
    await press('Link');
    const address = screen.getByRole('textbox', { name: 'Link address' });
    fireEvent.change(address, { target: { value: 'example.org' } });
    return { onChange, editor, address };
  }
  const selectionOf = (editor: LexicalEditor) =>
    editor.getEditorState().read(() => {
      const selection = $getSelection();
      return $isRangeSelection(selection)
        ? [selection.anchor.getNode().getTextContent(), selection.anchor.offset, selection.focus.offset]
        : null;
    });

  it.each([
    ['Enter', (address: HTMLElement) => fireEvent.submit(address)],
    ['Apply', () => fireEvent.click(screen.getByRole('button', { name: 'Apply' }))],
  ])('puts the caret back in the text after the link once %s applies it, so the next key types after the link', async (_, apply) => {
    const { onChange, editor, address } = await linkFieldOverBeta();
    await act(async () => apply(address));
    await settle();

    expect(screen.queryByRole('textbox', { name: 'Link address' })).toBeNull();
    expect(document.activeElement).toBe(editor.getRootElement());
    await typeText(editor, 'X');
    const [paragraph] = JSON.parse(lastSaved(onChange)).root.children;
    expect(paragraph.children.map((node: { type: string; text?: string; children?: Array<{ text: string }> }) => [node.type, node.text ?? node.children?.[0].text])).toEqual([
      ['text', 'alpha '],
      ['link', 'beta'],
      ['text', 'X'],
    ]);
  });

  it.each([
    ['Escape', (address: HTMLElement) => fireEvent.keyDown(address, { key: 'Escape' })],
    [
      'a press outside the field',
      () => {
        for (const type of ['pointerDown', 'mouseDown', 'pointerUp', 'mouseUp', 'click'] as const) {
          fireEvent[type](document.body);
        }
      },
    ],
    [
      'a press on the Link button',
      () => {
        const button = screen.getByRole('button', { name: 'Link' });
        button.focus();
        fireEvent.click(button);
      },
    ],
  ])('leaves the text and its selection as they were when %s closes the link field', async (_, close) => {
    const { onChange, editor, address } = await linkFieldOverBeta();
    const calls = onChange.mock.calls.length;
    await act(async () => close(address));
    await settle();

    expect(screen.queryByRole('textbox', { name: 'Link address' })).toBeNull();
    expect(document.activeElement).toBe(editor.getRootElement());
    expect(selectionOf(editor)).toEqual(['alpha beta', 6, 10]);
    expect(onChange.mock.calls.length).toBe(calls);
  });

  it('turns a coloured paragraph back into a plain one with "No colour"', async () => {
    const { onChange, editor } = await openEditor(EXAMPLE);
    await update(editor, () => {
      const abc = $getRoot().getAllTextNodes().find((node) => node.getTextContent() === 'abc');
      abc?.select(1, 1);
    });
    await chooseFromMenu('Paragraph colour', 'highlight-none');

    expect(lastSaved(onChange)).toBe(EXAMPLE.replace(PARAGRAPH, PARAGRAPH.replace('"quillmere-paragraph","version":1,"quillmereBlockHighlight":{"backgroundColor":"#FEF3C7","color":"#78350F"}', '"paragraph","version":1')));
  });

  const choose = (file: File) => {
    fireEvent.change(screen.getByTestId('picture-input'), { target: { files: [file] } });
  };
  const pasteData = (clipboardData: object) => {
    const event = Object.assign(new Event('paste', { cancelable: true }), { clipboardData });
    pageEditor().dispatchCommand(PASTE_COMMAND, event as unknown as ClipboardEvent);
    return event;
  };
  const paste = (itemType: string) => (file: File) => {
    pasteData({ getData: () => '', items: [{ kind: 'file', type: itemType, getAsFile: () => file }] });
  };
  // What the web view hands the page for a clipboard that holds only a picture.
  const pasteNothing = () => pasteData({ getData: () => '', types: [], items: [], files: [] });

  it.each([
    { source: 'a chosen file without a type', put: choose, type: '', stored: 'application/octet-stream' },
    { source: 'a pasted picture', put: paste('image/webp'), type: 'image/png', stored: 'image/png' },
    { source: 'a pasted picture without a type', put: paste('image/webp'), type: '', stored: 'image/webp' },
    { source: 'a picture the window read from the clipboard', put: pasteNothing, type: '', stored: 'image/png' },
  ])('stores $source as "$stored" and inserts it', async ({ put, type, stored }) => {
    const SaveNoteImage = vi.fn(async () => 'asset-1');
    installEditorShell(
      {
        SaveNoteImage,
        GetNoteImageDataURL: vi.fn(() => new Promise(() => {})),
        ListBlockHighlightColors: vi.fn(async () => []),
      },
      'R0lG',
    );
    const { onChange, editor } = await openEditor('');
    await update(editor, () => $getRoot().selectEnd());
    await act(async () => put(new File([new Uint8Array([71, 73, 70])], 'shot', { type })));
    await settle();

    expect(SaveNoteImage).toHaveBeenCalledWith('note-1', 'R0lG', stored);
    expect(JSON.parse(lastSaved(onChange)).root.children[1]).toEqual({
      type: 'quillmere-image',
      version: 1,
      assetId: 'asset-1',
      altText: '',
    });
  });

  const GIF = new Uint8Array([71, 73, 70]);
  const blocks = (onChange: ReturnType<typeof vi.fn>) =>
    JSON.parse(lastSaved(onChange)).root.children.map((block: { type: string; children?: Array<{ text: string }> }) =>
      block.type === 'quillmere-image' ? 'picture' : (block.children ?? []).map((run) => run.text).join(''),
    );

  it.each([
    { source: 'a pasted picture', put: paste('image/gif') },
    { source: 'a picture the window read from the clipboard', put: pasteNothing },
    { source: 'a chosen picture', put: choose },
  ])('puts $source whose store is slow where the caret was, before what is typed meanwhile', async ({ put }) => {
    let stored!: (assetId: string) => void;
    const SaveNoteImage = vi.fn(() => new Promise((resolve) => (stored = resolve)));
    installEditorShell(
      { SaveNoteImage, GetNoteImageDataURL: vi.fn(() => new Promise(() => {})), ListBlockHighlightColors: vi.fn(async () => []) },
      'R0lG',
    );
    const { onChange, editor } = await openEditor('');
    await update(editor, () => $getRoot().selectEnd());
    await typeText(editor, 'before');
    await act(async () => put(new File([GIF], 'shot', { type: 'image/gif' })));
    await settle();
    expect(SaveNoteImage).toHaveBeenCalledTimes(1);

    await typeText(editor, 'typed after paste');
    await act(async () => stored('asset-1'));
    await settle();

    expect(blocks(onChange)).toEqual(['before', 'picture', 'typed after paste']);
    await typeText(editor, '!');
    expect(blocks(onChange)).toEqual(['before', 'picture', 'typed after paste!']);
  });

  // A PNG whose transfer stopped inside its first block of pixels.
  const PNG_CUT_SHORT = new Uint8Array([
    ...[0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a],
    ...[0, 0, 0, 13, 0x49, 0x48, 0x44, 0x52, 0, 0, 0, 3, 0, 0, 0, 2, 8, 2, 0, 0, 0, 0x12, 0x16, 0xf1, 0x4d],
    ...[0, 0, 0, 100, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x62, 0x60],
  ]);

  it.each([
    { failure: 'the store refuses it', bytes: GIF, refuse: true, reaches: 'the store' },
    { failure: 'its bytes are no picture', bytes: new TextEncoder().encode('not a picture'), refuse: false, reaches: 'nothing' },
    { failure: 'it is a PNG cut short', bytes: PNG_CUT_SHORT, refuse: false, reaches: 'nothing' },
  ])('shows the picture error and inserts nothing when $failure', async ({ bytes, refuse, reaches }) => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const SaveNoteImage = vi.fn(async () => (refuse ? Promise.reject(new Error('write image: No space left on device')) : 'asset-1'));
    installEditorShell({ SaveNoteImage, ListBlockHighlightColors: vi.fn(async () => []) });
    for (const put of [paste('image/png'), choose]) {
      SaveNoteImage.mockClear();
      const { onChange, onPictureError, editor } = await openEditor('');
      await update(editor, () => $getRoot().selectEnd());
      await typeText(editor, 'text');
      await act(async () => put(new File([bytes], 'shot.png', { type: 'image/png' })));
      await settle();

      expect(onPictureError).toHaveBeenCalledTimes(1);
      expect(SaveNoteImage.mock.calls.length > 0 ? 'the store' : 'nothing').toBe(reaches);
      expect(blocks(onChange)).toEqual(['text']);
      cleanup();
    }
    expect(console.error).toHaveBeenCalledWith('insert image failed', expect.any(Error));
  });

  it('shows the picture error when the window cannot read the clipboard\'s picture', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const SaveNoteImage = vi.fn(async () => 'asset-1');
    const shell = installEditorShell({ SaveNoteImage, ListBlockHighlightColors: vi.fn(async () => []) });
    shell.readImage.mockRejectedValue(new Error('read pasted picture: the clipboard did not hand it over'));
    const { onPictureError } = await openEditor('');
    await act(async () => pasteNothing());
    await settle();

    expect(onPictureError).toHaveBeenCalledTimes(1);
    expect(SaveNoteImage).not.toHaveBeenCalled();
  });

  describe('with a body it cannot read', () => {
    class Catch extends Component<{ children: ReactNode }, { error: string | null }> {
      state = { error: null };
      static getDerivedStateFromError(error: Error) {
        return { error: error.message };
      }
      render() {
        return this.state.error === null ? this.props.children : <p role="alert">failed</p>;
      }
    }

    it.each([
      ['text that is not JSON', 'plain words'],
      ['JSON without a root node', '{"root":{"type":"paragraph","children":[]}}'],
      ['a node type nobody registered', '{"root":{"type":"root","children":[{"type":"poll","version":1}]}}'],
    ])('fails the view around it for %s', async (_name, body) => {
      vi.spyOn(console, 'error').mockImplementation(() => {});
      await renderInPage(
        <Catch>
          <NoteEditor noteId="note-1" body={body} onChange={vi.fn()} onPictureError={vi.fn()} />
        </Catch>,
      );

      expect(screen.getByRole('alert').textContent).toBe('failed');
      expect(document.querySelector('[data-lexical-editor]')).toBeNull();
    });
  });
});
