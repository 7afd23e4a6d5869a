import { act, fireEvent, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi, type Mock } from 'vitest';
import { installEditorShell, renderInPage } from '../test/editorTestUtils';
import { chooseFromMenu, menuItem, openMenu } from '../test/menus';
import { ExportMenu } from './ExportMenu';

type Method = Mock<(...args: unknown[]) => Promise<unknown>>;

const stored = {
  id: 'n1',
  title: 'Trip',
  noteDate: '2026-12-11T09:30:00Z',
  createdAt: '2026-12-11T09:30:00Z',
  updatedAt: '2026-12-11T09:30:00Z',
  body: '{"root":{"children":[{"type":"quillmere-image","version":1,"assetId":"a1","altText":""}],"direction":null,"format":"","indent":0,"type":"root","version":1}}',
  isPinned: false,
  participants: ['Anna'],
};

let methods: Record<string, Method>;
let logged: Mock;

beforeEach(() => {
  methods = {
    GetNote: vi.fn(async () => stored),
    GetNoteImageDataURL: vi.fn(async () => 'data:image/png;base64,QQ=='),
    ExportNote: vi.fn(async () => undefined),
    SaveNoteExport: vi.fn(async () => undefined),
  };
  installEditorShell(methods);
  logged = vi.spyOn(console, 'error').mockImplementation(() => {}) as unknown as Mock;
});

afterEach(() => {
  vi.restoreAllMocks();
});

describe('ExportMenu', () => {
  it('offers the four formats in order behind the Export button', async () => {
    await renderInPage(<ExportMenu noteId="n1" />);
    await openMenu('Export');

    const entries = [...document.querySelectorAll('[data-id^="export-"]')];
    expect(entries.map((entry) => [entry.getAttribute('data-id'), entry.textContent])).toEqual([
      ['export-txt', 'Plain text (.txt)'],
      ['export-md', 'Markdown (.md)'],
      ['export-html', 'HTML (.html)'],
      ['export-pdf', 'PDF (.pdf)'],
    ]);
  });

  it.each(['txt', 'md'])('hands %s to the backend to render', async (format) => {
    await renderInPage(<ExportMenu noteId="n1" />);
    await chooseFromMenu('Export', `export-${format}`);

    expect(methods.ExportNote).toHaveBeenCalledWith('n1', format);
    expect(methods.GetNote).not.toHaveBeenCalled();
  });

  it.each(['html', 'pdf'])('renders %s in the page, pictures included, and hands the document over', async (format) => {
    await renderInPage(<ExportMenu noteId="n1" />);
    await chooseFromMenu('Export', `export-${format}`);

    await vi.waitFor(() => expect(methods.SaveNoteExport).toHaveBeenCalled());
    const [noteId, sentFormat, html] = methods.SaveNoteExport.mock.calls[0] as [string, string, string];
    expect([noteId, sentFormat]).toEqual(['n1', format]);
    expect(html).toMatch(/^<!DOCTYPE html>\n<html lang="en">\n/);
    expect(html).toContain('<h1>Trip</h1>\n<p class="meta"><strong>Date:</strong> 2026-12-11T09:30:00Z</p>');
    expect(html).toContain('<img alt="" src="data:image/png;base64,QQ==">');
    expect(methods.GetNoteImageDataURL).toHaveBeenCalledWith('n1', 'a1');
    expect(methods.ExportNote).not.toHaveBeenCalled();
  });

  it('fails HTML and PDF of a body that is not JSON with the parser\'s message, while the backend still renders text and Markdown', async () => {
    methods.GetNote.mockResolvedValue({ ...stored, body: 'plain words' });
    const onExportError = vi.fn();
    await renderInPage(<ExportMenu noteId="n1" onExportError={onExportError} />);

    for (const format of ['html', 'pdf', 'txt', 'md']) {
      await chooseFromMenu('Export', `export-${format}`);
      await vi.waitFor(() => expect(screen.getByRole('button', { name: 'Export' }).hasAttribute('disabled')).toBe(false));
    }

    expect(onExportError.mock.calls).toEqual([[expect.stringMatching(/not valid JSON/)], [expect.stringMatching(/not valid JSON/)]]);
    expect(logged).toHaveBeenCalledWith('export note failed', expect.any(SyntaxError));
    expect(methods.SaveNoteExport).not.toHaveBeenCalled();
    expect(methods.ExportNote.mock.calls).toEqual([
      ['n1', 'txt'],
      ['n1', 'md'],
    ]);
  });

  it.each([
    ['the backend\'s text', new Error('write export file: Permission denied'), 'write export file: Permission denied'],
    ['the catalog text for a failure without a message of its own', 'odd', 'Could not export the note.'],
  ])('reports %s', async (_case, failure, shown) => {
    methods.ExportNote.mockRejectedValue(failure);
    const onExportError = vi.fn();
    await renderInPage(<ExportMenu noteId="n1" onExportError={onExportError} />);
    await chooseFromMenu('Export', 'export-md');

    expect(onExportError).toHaveBeenCalledWith(shown);
    expect(logged).toHaveBeenCalledWith('export note failed', failure);
  });

  it('exports nothing when the work before it fails, and reports why', async () => {
    const onExportError = vi.fn();
    await renderInPage(
      <ExportMenu noteId="n1" onBeforeExport={() => Promise.reject(new Error('note not found'))} onExportError={onExportError} />,
    );
    await chooseFromMenu('Export', 'export-pdf');

    expect(onExportError).toHaveBeenCalledWith('note not found');
    expect(methods.GetNote).not.toHaveBeenCalled();
    expect(methods.SaveNoteExport).not.toHaveBeenCalled();
  });

  it('ignores entries chosen while an export runs, and is ready again once it settled', async () => {
    let finish = () => {};
    methods.ExportNote.mockImplementation(() => new Promise<undefined>((resolve) => (finish = () => resolve(undefined))));
    await renderInPage(<ExportMenu noteId="n1" />);
    await openMenu('Export');

    // Two choices before the page had a chance to close the menu.
    await act(async () => {
      fireEvent.click(menuItem('export-txt'));
      fireEvent.click(menuItem('export-md'));
    });
    const button = screen.getByRole('button', { name: 'Export' });
    expect(button.hasAttribute('disabled')).toBe(true);
    expect(methods.ExportNote.mock.calls).toEqual([['n1', 'txt']]);

    await act(async () => finish());
    expect(button.hasAttribute('disabled')).toBe(false);
  });
});
