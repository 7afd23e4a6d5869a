import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ListItem } from '../bridge/bindingModels';
import { LocaleProvider } from '../context/LocaleProvider';
import { installFakeShell } from '../test/fakeShell';
import { listRows } from '../test/listRows';
import { NoteList, ROW_HEIGHT } from './NoteList';
import { formatNoteDate } from './noteDate';

vi.mock('./noteDate', async (importOriginal) => {
  const original = await importOriginal<typeof import('./noteDate')>();
  return { ...original, formatNoteDate: vi.fn(original.formatNoteDate) };
});

const VIEWPORT = 600;

function notes(count: number): ListItem[] {
  return Array.from({ length: count }, (_, i) =>
    ListItem.createFrom({ id: `n${i}`, title: `Note ${i}`, preview: `preview ${i}`, noteDate: '2024-05-01T09:00:00Z' }),
  );
}

describe('NoteList', () => {
  beforeEach(() => {
    installFakeShell({ GetLanguage: vi.fn(() => Promise.resolve('en')) });
    // jsdom lays nothing out; give the scrolling list a height.
    vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockImplementation(function (this: HTMLElement) {
      return this.classList.contains('quillmere-list') ? VIEWPORT : 0;
    });
  });

  afterEach(() => {
    vi.restoreAllMocks();
  });

  it('does put only the rows near the visible part of 100,000 notes in the page', async () => {
    const onOpen = vi.fn();
    const items = notes(100_000);
    render(
      <LocaleProvider>
        <NoteList items={listRows(items)} selectedId="n1" onOpen={onOpen} emptyText="No notes yet" />
      </LocaleProvider>,
    );
    await act(async () => {});

    const rows = screen.getAllByRole('listitem');
    expect(rows.length).toBeGreaterThanOrEqual(Math.ceil(VIEWPORT / ROW_HEIGHT));
    expect(rows.length).toBeLessThan(20);
    expect(screen.getByText('Note 1').closest('button')!.getAttribute('aria-current')).toBe('true');

    const list = document.querySelector('.quillmere-list')!;
    await act(async () => {
      list.scrollTop = 50_000 * ROW_HEIGHT;
      fireEvent.scroll(list);
    });
    expect(screen.queryByText('Note 0')).toBeNull();
    expect(screen.getAllByRole('listitem').length).toBeLessThan(20);

    fireEvent.click(screen.getByText('Note 50003'));
    expect(onOpen).toHaveBeenCalledWith(items[50_003]);
  });

  it.each([
    { name: 'less than a row', by: ROW_HEIGHT / 2, rendered: 0 },
    { name: 'three rows', by: 3 * ROW_HEIGHT, rendered: 3 },
  ])('does render only the rows that come into view when the list scrolls by $name', async ({ by, rendered }) => {
    render(
      <LocaleProvider>
        <NoteList items={listRows(notes(10_000))} selectedId={null} onOpen={vi.fn()} emptyText="" />
      </LocaleProvider>,
    );
    await act(async () => {});
    const list = document.querySelector('.quillmere-list')!;
    await act(async () => {
      list.scrollTop = 1000 * ROW_HEIGHT;
      fireEvent.scroll(list);
    });
    vi.mocked(formatNoteDate).mockClear();

    await act(async () => {
      list.scrollTop += by;
      fireEvent.scroll(list);
    });
    // Each row formats its date once, when it renders.
    expect(formatNoteDate).toHaveBeenCalledTimes(rendered);
  });

  it('does start other rows at the top, and keep the place when the same rows are listed again', async () => {
    const items = notes(1000);
    const list = (scrollKey: string, rows: ListItem[]) => (
      <LocaleProvider>
        <NoteList items={listRows(rows)} selectedId={null} onOpen={vi.fn()} emptyText="" scrollKey={scrollKey} />
      </LocaleProvider>
    );
    const { rerender } = render(list('notes\n', items));
    await act(async () => {});
    const scroller = document.querySelector('.quillmere-list')!;
    scroller.scrollTop = 900 * ROW_HEIGHT;

    rerender(list('notes\n', [...items]));
    expect(scroller.scrollTop).toBe(900 * ROW_HEIGHT);

    rerender(list('notes\nmike', items.slice(0, 950)));
    expect(scroller.scrollTop).toBe(0);
  });

  it('does show the empty text without rows', async () => {
    render(
      <LocaleProvider>
        <NoteList items={listRows([])} selectedId={null} onOpen={vi.fn()} emptyText="No notes yet" />
      </LocaleProvider>,
    );
    await act(async () => {});

    expect(screen.getByText('No notes yet')).toBeTruthy();
    expect(screen.queryAllByRole('listitem')).toHaveLength(0);
  });
});
