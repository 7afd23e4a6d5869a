// Work that can wait (a list reloaded after a save) waits for a pause in the
// user's input, so it does not compete with the keys for the page.

/** This long without a key, a click or a text change counts as a pause. */
export const INPUT_IDLE_MS = 300;

let lastInput = Number.NEGATIVE_INFINITY;
let watching = false;

function watchInput(): void {
  if (watching) {
    return;
  }
  watching = true;
  const note = () => {
    lastInput = Date.now();
  };
  for (const type of ['keydown', 'pointerdown', 'beforeinput', 'compositionupdate']) {
    window.addEventListener(type, note, { capture: true, passive: true });
  }
}

watchInput();

/** Resolves once the input has paused for INPUT_IDLE_MS; at once when it has. */
export function whenInputIdle(): Promise<void> {
  return new Promise((resolve) => {
    const check = () => {
      const quiet = Date.now() - lastInput;
      if (quiet >= INPUT_IDLE_MS) {
        resolve();
      } else {
        setTimeout(check, INPUT_IDLE_MS - quiet);
      }
    };
    check();
  });
}
