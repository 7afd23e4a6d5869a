import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi, type Mock } from 'vitest';
import type { ListItem } from '../bridge/bindingModels';
import { installFakeShell } from '../test/fakeShell';
import { rowIds } from '../test/listRows';
import { INPUT_IDLE_MS } from './inputIdle';
import { useNoteList } from './useNoteList';

type Call = Mock<(...args: unknown[]) => Promise<unknown>>;

function row(id: string): ListItem {
  return { id, title: id, noteDate: '2024-05-01T10:00:00Z', preview: '', lineCount: 0, isPinned: false, isTrashed: false, participants: [] };
}

// Each call of the method waits until the test answers it.
function answeredByHand() {
  const answers: Array<(value: unknown) => void> = [];
  const method: Call = vi.fn(() => new Promise((resolve) => answers.push(resolve)));
  return { method, answer: (index: number, value: unknown) => answers[index](value) };
}

async function advance(ms: number) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

describe('useNoteList', () => {
  let list: ReturnType<typeof answeredByHand>;
  let counts: ReturnType<typeof answeredByHand>;
  let shell: ReturnType<typeof installFakeShell>;

  beforeEach(() => {
    vi.useFakeTimers();
    list = answeredByHand();
    counts = answeredByHand();
    shell = installFakeShell({ ListNotes: list.method, GetNavCounts: counts.method });
  });

  afterEach(() => {
    vi.useRealTimers();
  });

  async function mounted() {
    const hook = renderHook(() => useNoteList());
    await advance(0);
    return hook;
  }

  it('does merge the reloads of several saves into one waiting load, and never read the stale answer', async () => {
    const hook = await mounted();
    expect(list.method).toHaveBeenCalledTimes(1);

    for (let i = 0; i < 5; i++) {
      act(() => hook.result.current.reload());
    }
    await advance(INPUT_IDLE_MS);
    expect(list.method).toHaveBeenCalledTimes(1);
    expect(counts.method).toHaveBeenCalledTimes(1);

    list.answer(0, [row('before the saves')]);
    counts.answer(0, { notes: 1, pinned: 0, trash: 0 });
    await advance(INPUT_IDLE_MS);
    expect(list.method).toHaveBeenCalledTimes(2);
    expect(counts.method).toHaveBeenCalledTimes(2);
    expect(shell.reads).not.toHaveBeenCalled();
    expect(hook.result.current.loaded).toBe(false);
    // Counts are small: an answer newer than the shown one is shown.
    expect(hook.result.current.counts.notes).toBe(1);

    list.answer(1, [row('after the saves')]);
    counts.answer(1, { notes: 2, pinned: 0, trash: 0 });
    await advance(INPUT_IDLE_MS);
    expect(rowIds(hook.result.current.items)).toEqual(['after the saves']);
    expect(hook.result.current.counts.notes).toBe(2);
    expect(shell.reads).toHaveBeenCalledTimes(1);
    expect(list.method).toHaveBeenCalledTimes(2);
  });

  it('does show the first rows of a new view before the rest, and a reload only whole', async () => {
    // Answers come in two pieces, the second when the test lets it.
    let secondPiece = () => {};
    window.quillmere.request = vi.fn(async (_method: string, ...args: unknown[]) => {
      const text = JSON.stringify(await list.method(...args));
      const cut = text.indexOf('{"id":"n2"') + 5;
      return {
        text: async () => text,
        read: async (onSlice: (slice: string) => void) => {
          onSlice(text.slice(0, cut));
          await new Promise<void>((resolve) => (secondPiece = resolve));
          onSlice(text.slice(cut));
        },
        discard: () => {},
      };
    });
    const ids = () => rowIds(hook.result.current.items);
    const hook = await mounted();
    list.answer(0, ['n0', 'n1', 'n2', 'n3'].map(row));
    await advance(0);
    // The piece cuts n2 short, so it waits for the next.
    expect(ids()).toEqual(['n0', 'n1']);
    secondPiece();
    await advance(0);
    expect(ids()).toEqual(['n0', 'n1', 'n2', 'n3']);

    act(() => hook.result.current.reload());
    await advance(INPUT_IDLE_MS);
    list.answer(1, ['n0', 'n1', 'n2', 'n4'].map(row));
    await advance(INPUT_IDLE_MS);
    expect(ids()).toEqual(['n0', 'n1', 'n2', 'n3']);
    secondPiece();
    await advance(0);
    expect(ids()).toEqual(['n0', 'n1', 'n2', 'n4']);
  });

  it('does drop unread the answer for a view the user has left', async () => {
    const hook = await mounted();
    act(() => hook.result.current.setView('trash'));
    await advance(0);
    expect(list.method.mock.calls).toEqual([
      ['all', ''],
      ['trash', ''],
    ]);

    list.answer(1, [row('in the trash')]);
    list.answer(0, [row('not in the trash')]);
    await advance(0);
    expect(shell.reads).toHaveBeenCalledTimes(1);
    expect(hook.result.current.listedView).toBe('trash');
    expect(rowIds(hook.result.current.items)).toEqual(['in the trash']);
  });

  it('does start and read a reload only once the keys have paused', async () => {
    const hook = await mounted();
    list.answer(0, []);
    await advance(0);

    const key = () => window.dispatchEvent(new KeyboardEvent('keydown', { key: 'a' }));
    key();
    act(() => hook.result.current.reload());
    await advance(INPUT_IDLE_MS - 50);
    expect(list.method).toHaveBeenCalledTimes(1);
    await advance(50);
    expect(list.method).toHaveBeenCalledTimes(2);

    key();
    list.answer(1, [row('saved')]);
    await advance(INPUT_IDLE_MS - 50);
    expect(hook.result.current.items.length).toBe(0);
    await advance(50);
    expect(rowIds(hook.result.current.items)).toEqual(['saved']);
  });
});
