import { useEffect } from 'react';
import { NotifySaveFlushDone } from '../bridge/appBridge';
import { bridgeEvents } from '../bridge/contract';
import { subscribeBackendEvent } from '../bridge/shellRuntime';
import { flushPendingSaves } from '../saves/saveFlushRegistry';

export const SAVE_FLUSH_EVENT = bridgeEvents.saveFlush;

// Closing leaves the field being typed in, as a click elsewhere would, so that
// what a field takes only on leaving (a participant's name not yet confirmed)
// is saved with the rest.
function leaveFocusedField(): void {
  const focused = document.activeElement;
  if (focused instanceof HTMLElement) {
    focused.blur();
  }
}

// The backend waits for the answer before the window closes. It answers after
// the first failure too: the failed saver shows its own banner, and holding the
// close longer would not write the edit.
async function answerSaveFlushRequest(): Promise<void> {
  try {
    leaveFocusedField();
    await flushPendingSaves();
  } catch (error) {
    console.error('flush pending saves failed', error);
  }
  try {
    await NotifySaveFlushDone();
  } catch {
    // The backend stops waiting on its own after a while; nothing to add.
  }
}

function flushOnPageHide(): void {
  leaveFocusedField();
  flushPendingSaves().catch((error: unknown) => {
    console.error('flush pending saves failed', error);
  });
}

/** Writes pending edits when the backend is about to close the window or the page goes away. */
export function useSaveFlushBridge(): void {
  useEffect(() => {
    let unsubscribe: () => void;
    try {
      unsubscribe = subscribeBackendEvent(SAVE_FLUSH_EVENT, () => {
        void answerSaveFlushRequest();
      });
    } catch (error) {
      console.error('subscribe to save flush request failed', error);
      return undefined;
    }
    window.addEventListener('pagehide', flushOnPageHide);
    return () => {
      unsubscribe();
      window.removeEventListener('pagehide', flushOnPageHide);
    };
  }, []);
}
