import { screen } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { installEditorShell, renderInPage } from '../test/editorTestUtils';
import { NoteReadView } from './NoteReadView';

const body = (paragraphText: string) =>
  `{"root":{"children":[{"children":[{"detail":0,"format":0,"mode":"normal","style":"","text":"${paragraphText}","type":"text","version":1}],"direction":"ltr","format":"","indent":0,"textFormat":0,"textStyle":"","type":"paragraph","version":1}],"direction":null,"format":"","indent":0,"type":"root","version":1}}`;

beforeEach(() => {
  installEditorShell();
});

describe('NoteReadView', () => {
  it('shows the stored text, read-only', async () => {
    await renderInPage(<NoteReadView noteId="note-1" body={body('Hello there')} />);

    const text = screen.getByRole('textbox', { name: 'Note text' });
    expect(text.textContent).toBe('Hello there');
    expect(text.getAttribute('contenteditable')).toBe('false');
  });

  it.each([
    ['the empty body', ''],
    ['a body of blanks', ' \n\t '],
  ])('shows "Empty note" for %s', async (_name, stored) => {
    await renderInPage(<NoteReadView noteId="note-1" body={stored} />);

    expect(screen.getByText('Empty note')).toBeTruthy();
  });

  it.each([
    ['text that is not JSON', 'just words'],
    ['JSON without a root node', '{"text":"x"}'],
    ['a node type nobody registered', '{"root":{"type":"root","children":[{"type":"poll","version":1}]}}'],
  ])('shows "This note could not be displayed." for %s', async (_name, stored) => {
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    await renderInPage(<NoteReadView noteId="note-1" body={stored} />);

    expect(screen.getByText('This note could not be displayed.')).toBeTruthy();
    expect(logged).toHaveBeenCalledWith('display note failed', expect.any(Error));
  });
});
