import { renderHook, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi, type Mock } from 'vitest';
import { registerSaveFlusher } from '../saves/saveFlushRegistry';
import { installFakeShell } from '../test/fakeShell';
import { SAVE_FLUSH_EVENT, useSaveFlushBridge } from './useSaveFlushBridge';

describe('useSaveFlushBridge', () => {
  let shell: ReturnType<typeof installFakeShell>;
  let notifySaveFlushDone: Mock<() => Promise<unknown>>;
  let flush: Mock<() => Promise<void>>;
  let unregister: () => void;

  beforeEach(() => {
    notifySaveFlushDone = vi.fn(() => Promise.resolve(null));
    shell = installFakeShell({ NotifySaveFlushDone: notifySaveFlushDone });
    flush = vi.fn(() => Promise.resolve());
    unregister = registerSaveFlusher(flush);
    vi.spyOn(console, 'error').mockImplementation(() => {});
  });

  afterEach(() => {
    unregister();
    vi.restoreAllMocks();
  });

  it('does answer every flush request once the pending saves are written', async () => {
    let finishSave!: () => void;
    flush.mockImplementationOnce(() => new Promise<void>((resolve) => (finishSave = resolve)));
    renderHook(() => useSaveFlushBridge());

    shell.emit(SAVE_FLUSH_EVENT);
    await Promise.resolve();
    expect(flush).toHaveBeenCalledTimes(1);
    expect(notifySaveFlushDone).not.toHaveBeenCalled();

    finishSave();
    await waitFor(() => expect(notifySaveFlushDone).toHaveBeenCalledTimes(1));

    shell.emit(SAVE_FLUSH_EVENT);
    await waitFor(() => expect(notifySaveFlushDone).toHaveBeenCalledTimes(2));
    expect(flush).toHaveBeenCalledTimes(2);
  });

  it('does answer after a failed flush and ignore a failed answer', async () => {
    flush.mockRejectedValue(new Error('note not found'));
    notifySaveFlushDone.mockRejectedValueOnce(new Error('bridge gone'));
    renderHook(() => useSaveFlushBridge());

    shell.emit(SAVE_FLUSH_EVENT);
    await waitFor(() => expect(notifySaveFlushDone).toHaveBeenCalledTimes(1));

    shell.emit(SAVE_FLUSH_EVENT);
    await waitFor(() => expect(notifySaveFlushDone).toHaveBeenCalledTimes(2));
  });

  it('does flush on pagehide without answering the backend', async () => {
    renderHook(() => useSaveFlushBridge());

    window.dispatchEvent(new Event('pagehide'));
    await waitFor(() => expect(flush).toHaveBeenCalledTimes(1));
    expect(notifySaveFlushDone).not.toHaveBeenCalled();
  });

  it('does remove both listeners on unmount', () => {
    const { unmount } = renderHook(() => useSaveFlushBridge());
    expect(shell.listenerCount(SAVE_FLUSH_EVENT)).toBe(1);

    unmount();
    expect(shell.listenerCount(SAVE_FLUSH_EVENT)).toBe(0);
    window.dispatchEvent(new Event('pagehide'));
    expect(flush).not.toHaveBeenCalled();
  });

  it('does install no listener when subscribing fails', () => {
    const failure = new Error('events unavailable');
    shell.on.mockImplementation(() => {
      throw failure;
    });
    renderHook(() => useSaveFlushBridge());

    window.dispatchEvent(new Event('pagehide'));
    expect(flush).not.toHaveBeenCalled();
    expect(console.error).toHaveBeenCalledWith('subscribe to save flush request failed', failure);
  });
});
