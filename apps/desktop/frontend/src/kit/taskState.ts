import { createState } from 'lexical';

// The kit's task items: items of a bullet list marked in node state rather
// than a list of their own type.
export const taskState = createState('brevixTask', {
  parse: (value: unknown) => value === true,
});

// A new item made by splitting a ticked one starts unticked.
export const taskCheckedState = createState('brevixTaskChecked', {
  parse: (value: unknown) => value === true,
  resetOnCopyNode: true,
});
