import { afterEach, describe, expect, it, vi } from 'vitest';
import { flushPendingSaves, registerPendingInput, registerSaveFlusher } from './saveFlushRegistry';

function deferred() {
  let resolve!: () => void;
  let reject!: (error: Error) => void;
  const promise = new Promise<void>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

describe('flushPendingSaves', () => {
  const unregisters: Array<() => void> = [];
  function register(flush: () => Promise<void>) {
    unregisters.push(registerSaveFlusher(flush));
  }

  afterEach(() => {
    unregisters.splice(0).forEach((unregister) => unregister());
  });

  it('does resolve at once with nothing registered', async () => {
    await expect(flushPendingSaves()).resolves.toBeUndefined();
  });

  it('does start every flush at once and resolve when all are written', async () => {
    const title = deferred();
    const body = deferred();
    const titleFlush = vi.fn(() => title.promise);
    const bodyFlush = vi.fn(() => body.promise);
    register(titleFlush);
    register(bodyFlush);

    const settled = vi.fn();
    const flushing = flushPendingSaves().then(settled);
    expect(titleFlush).toHaveBeenCalledTimes(1);
    expect(bodyFlush).toHaveBeenCalledTimes(1);

    title.resolve();
    await Promise.resolve();
    expect(settled).not.toHaveBeenCalled();

    body.resolve();
    await flushing;
    expect(settled).toHaveBeenCalledTimes(1);
  });

  it('does reject with the first failure while the other flushes keep running', async () => {
    const slow = deferred();
    let slowFinished = false;
    register(() => slow.promise.then(() => void (slowFinished = true)));
    register(() => Promise.reject(new Error('note not found')));

    await expect(flushPendingSaves()).rejects.toThrow('note not found');
    expect(slowFinished).toBe(false);

    slow.resolve();
    await slow.promise;
    await Promise.resolve();
    expect(slowFinished).toBe(true);
  });

  it('does turn a flush that throws into a rejection', async () => {
    register(() => {
      throw new Error('boom');
    });

    await expect(flushPendingSaves()).rejects.toThrow('boom');
  });

  it('does put held input in before any flush starts, and no longer once it is unregistered', async () => {
    const document: string[] = [];
    const written: string[][] = [];
    register(async () => void written.push([...document]));
    const unregisterHeld = registerPendingInput(() => document.push('held key'));

    await flushPendingSaves();
    unregisterHeld();
    await flushPendingSaves();

    expect(written).toEqual([['held key'], ['held key']]);
  });

  it('does no longer call a flusher once it is unregistered', async () => {
    const kept = vi.fn(() => Promise.resolve());
    const removed = vi.fn(() => Promise.resolve());
    register(kept);
    registerSaveFlusher(removed)();

    await flushPendingSaves();
    expect(kept).toHaveBeenCalledTimes(1);
    expect(removed).not.toHaveBeenCalled();
  });
});
