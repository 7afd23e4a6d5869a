import { act, renderHook } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi, type Mock } from 'vitest';
import { LocaleProvider } from '../context/LocaleProvider';
import { SaveStatusProvider, useSaveStatus } from '../context/SaveStatusProvider';
import { installFakeShell } from '../test/fakeShell';
import { flushPendingSaves } from './saveFlushRegistry';
import { useDebouncedNoteSave } from './useDebouncedNoteSave';

type Write = Mock<(noteId: string, value: string) => Promise<void>>;

function deferred() {
  let resolve!: () => void;
  const promise = new Promise<void>((res) => (resolve = res));
  return { promise, resolve };
}

async function settle() {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(0);
  });
}

async function advance(ms: number) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

async function setup(write: Write = vi.fn(() => Promise.resolve())) {
  const onSaved = vi.fn();
  const wrapper = ({ children }: { children: ReactNode }) => (
    <LocaleProvider>
      <SaveStatusProvider onSaved={onSaved}>{children}</SaveStatusProvider>
    </LocaleProvider>
  );
  const hook = renderHook(
    ({ noteId }) => ({ saver: useDebouncedNoteSave(noteId, write), status: useSaveStatus() }),
    { wrapper, initialProps: { noteId: 'n1' } },
  );
  await settle();
  return { hook, write, onSaved, schedule: (value: string) => act(() => hook.result.current.saver.schedule(value)) };
}

describe('useDebouncedNoteSave', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    installFakeShell({ GetLanguage: vi.fn(() => Promise.resolve('en')) });
    vi.spyOn(console, 'error').mockImplementation(() => {});
  });

  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  it('does write only the latest value, 400 ms after the last change', async () => {
    const { write, schedule } = await setup();

    schedule('a');
    await advance(300);
    schedule('ab');
    await advance(399);
    expect(write).not.toHaveBeenCalled();

    await advance(1);
    expect(write.mock.calls).toEqual([['n1', 'ab']]);
    await advance(1000);
    expect(write).toHaveBeenCalledTimes(1);
  });

  it('does make a value given as a reader only when it writes it, once, and only the latest', async () => {
    const { hook, write } = await setup();
    const reads = ['a', 'ab', 'abc'].map((text) => vi.fn(() => text));

    for (const read of reads) {
      act(() => hook.result.current.saver.scheduleRead(read));
      await advance(100);
    }
    expect(reads.map((read) => read.mock.calls.length)).toEqual([0, 0, 0]);

    await advance(300);
    expect(reads.map((read) => read.mock.calls.length)).toEqual([0, 0, 1]);
    expect(write.mock.calls).toEqual([['n1', 'abc']]);

    act(() => hook.result.current.saver.scheduleRead(reads[0]));
    await act(() => flushPendingSaves());
    await advance(1000);
    expect(reads[0]).toHaveBeenCalledTimes(1);
    expect(write.mock.calls).toEqual([
      ['n1', 'abc'],
      ['n1', 'a'],
    ]);
  });

  it('does write at once for the note it was scheduled for when the note changes', async () => {
    const { hook, write, schedule } = await setup();

    schedule('first note');
    hook.rerender({ noteId: 'n2' });
    await settle();
    expect(write.mock.calls).toEqual([['n1', 'first note']]);

    schedule('second note');
    await advance(400);
    expect(write.mock.calls).toEqual([
      ['n1', 'first note'],
      ['n2', 'second note'],
    ]);
  });

  it('does write at once when the view unmounts', async () => {
    const { hook, write, schedule } = await setup();

    schedule('last words');
    hook.unmount();
    await settle();
    expect(write.mock.calls).toEqual([['n1', 'last words']]);
  });

  it('does write at once on the page-wide flush and wait there for the running write', async () => {
    const running = deferred();
    const { write, schedule } = await setup(vi.fn(() => running.promise));
    await expect(flushPendingSaves()).resolves.toBeUndefined();
    expect(write).not.toHaveBeenCalled();

    schedule('typed');
    const first = vi.fn();
    void flushPendingSaves().then(first);
    await settle();
    expect(write.mock.calls).toEqual([['n1', 'typed']]);

    const second = vi.fn();
    void flushPendingSaves().then(second);
    await settle();
    expect(first).not.toHaveBeenCalled();
    expect(second).not.toHaveBeenCalled();

    running.resolve();
    await settle();
    expect(first).toHaveBeenCalled();
    expect(second).toHaveBeenCalled();
    expect(write).toHaveBeenCalledTimes(1);
  });

  it('does start the next write of a field only after the running one', async () => {
    const first = deferred();
    const write: Write = vi.fn();
    write.mockReturnValueOnce(first.promise).mockResolvedValue(undefined);
    const { hook, schedule } = await setup(write);

    schedule('old');
    void hook.result.current.saver.flush();
    schedule('new');
    const flushing = hook.result.current.saver.flush();
    await settle();
    expect(write.mock.calls).toEqual([['n1', 'old']]);

    first.resolve();
    await flushing;
    expect(write.mock.calls).toEqual([
      ['n1', 'old'],
      ['n1', 'new'],
    ]);
  });

  it.each([
    { failure: new Error('update note title: database is locked (5) (SQLITE_BUSY)'), banner: 'update note title: database is locked (5) (SQLITE_BUSY)' },
    { failure: new Error('note not found'), banner: 'note not found' },
    { failure: new Error(''), banner: 'Your changes could not be saved.' },
    { failure: new Error(' \n'), banner: 'Your changes could not be saved.' },
  ])('does show "$banner" and reject when the write fails, and clear it after a success', async ({ failure, banner }) => {
    const write: Write = vi.fn();
    write.mockRejectedValueOnce(failure).mockResolvedValue(undefined);
    const { hook, onSaved, schedule } = await setup(write);

    schedule('lost');
    await act(() => expect(hook.result.current.saver.flush()).rejects.toBe(failure));
    expect(hook.result.current.status.saveError).toBe(banner);
    expect(onSaved).not.toHaveBeenCalled();

    schedule('kept');
    await act(() => hook.result.current.saver.flush());
    expect(hook.result.current.status.saveError).toBeNull();
    expect(onSaved).toHaveBeenCalledTimes(1);
  });
});
