import { BIDI_RUNS } from './bidiClasses';

const NEUTRAL = 0;
const LTR = 1;
const RTL = 2;

// The runs decoded once: where each starts, and its kind.
const { runStarts, runKinds } = (() => {
  const runs = [...BIDI_RUNS.matchAll(/([0-9a-z]+)([LRN])/g)];
  const starts = new Int32Array(runs.length);
  const kinds = new Uint8Array(runs.length);
  let start = 0;
  runs.forEach(([, length, kind], index) => {
    starts[index] = start;
    kinds[index] = kind === 'L' ? LTR : kind === 'R' ? RTL : NEUTRAL;
    start += parseInt(length, 36);
  });
  return { runStarts: starts, runKinds: kinds };
})();

/**
 * The direction a code point sets by its Unicode bidirectional class: "ltr"
 * for L, "rtl" for R and AL, null for every weak or neutral class.
 */
export function strongDirection(codePoint: number): 'ltr' | 'rtl' | null {
  let low = 0;
  let high = runStarts.length - 1;
  while (low < high) {
    const middle = (low + high + 1) >> 1;
    if (runStarts[middle] <= codePoint) {
      low = middle;
    } else {
      high = middle - 1;
    }
  }
  const kind = runKinds[low];
  return kind === LTR ? 'ltr' : kind === RTL ? 'rtl' : null;
}
