import { $generateHtmlFromNodes } from '@lexical/html';
import { act, fireEvent, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { headlessNoteEditor, installEditorShell, renderInPage, savedAfterEdit } from '../test/editorTestUtils';
import { NoteReadView } from '../notes/NoteReadView';
import { withImageUrlResolver } from './imageUrlResolver';

const ASSET = '0b4c6a8e-2d1f-4e3a-9c5b-7a6d8e9f0a1b';
const WITH_IMAGE = `{"root":{"children":[{"type":"quillmere-image","version":1,"assetId":"${ASSET}","altText":""}],"direction":null,"format":"","indent":0,"type":"root","version":1}}`;
const DATA_URL = 'data:image/png;base64,iVBORw0KGgo=';

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

async function showImage() {
  const load = deferred<string>();
  const GetNoteImageDataURL = vi.fn(() => load.promise);
  installEditorShell({ GetNoteImageDataURL });
  await renderInPage(<NoteReadView noteId="note-1" body={WITH_IMAGE} />);
  return { load, GetNoteImageDataURL };
}

describe('NoteImageNode', () => {
  it('shows "Loading image…" while the picture is read, then the picture', async () => {
    const { load, GetNoteImageDataURL } = await showImage();

    expect(GetNoteImageDataURL).toHaveBeenCalledWith('note-1', ASSET);
    expect(screen.getByText('Loading image…')).toBeTruthy();
    await act(async () => load.resolve(DATA_URL));

    const picture = screen.getByRole('img', { name: 'Note image' });
    expect(picture.getAttribute('src')).toBe(DATA_URL);
    expect(picture.style).toMatchObject({ display: 'block', maxWidth: '100%', borderRadius: '8px', margin: '8px 0px' });
    expect(screen.queryByText('Loading image…')).toBeNull();
  });

  it('shows "Image could not be loaded" when the picture cannot be read', async () => {
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    const { load } = await showImage();
    const failure = new Error('asset not found');
    await act(async () => load.reject(failure));

    expect(screen.getByText('Image could not be loaded')).toBeTruthy();
    expect(screen.queryByRole('img')).toBeNull();
    expect(logged).toHaveBeenCalledWith('load note image failed', failure);
  });

  it('shows "Image could not be loaded" when the stored file is no picture', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const { load } = await showImage();
    await act(async () => load.resolve('data:image/png;base64,dGhpcyBpcyBub3QgYSBwaWN0dXJl'));
    await act(async () => fireEvent.error(screen.getByRole('img')));

    expect(screen.getByText('Image could not be loaded')).toBeTruthy();
    expect(screen.queryByRole('img')).toBeNull();
  });

  it('is stored as exactly "type", "version", "assetId" and "altText"', () => {
    const [image] = JSON.parse(savedAfterEdit(headlessNoteEditor(WITH_IMAGE))).root.children;

    expect(Object.entries(image)).toEqual([
      ['type', 'quillmere-image'],
      ['version', 1],
      ['assetId', ASSET],
      ['altText', ''],
    ]);
  });

  it('exports to HTML with the resolved address, or with its asset id when there is none', () => {
    const editor = headlessNoteEditor(WITH_IMAGE);
    const html = () => editor.getEditorState().read(() => $generateHtmlFromNodes(editor));

    expect(withImageUrlResolver((id) => (id === ASSET ? DATA_URL : undefined), html)).toBe(`<img alt="" src="${DATA_URL}">`);
    expect(withImageUrlResolver(() => undefined, html)).toBe(`<img alt="" data-quillmere-image="${ASSET}">`);
  });
});
