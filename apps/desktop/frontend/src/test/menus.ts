import { act, fireEvent, screen } from '@testing-library/react';

/** Opens the kit's drop-down menu behind the button of that name, as the keyboard does. */
export async function openMenu(trigger: string): Promise<void> {
  await act(async () => {
    fireEvent.keyDown(screen.getByRole('button', { name: trigger }), { key: 'Enter' });
  });
}

/** The open menu's entry of that id. */
export function menuItem(itemId: string): HTMLElement {
  const item = document.querySelector<HTMLElement>(`[data-id="${itemId}"]`);
  if (item === null) {
    throw new Error(`no menu entry ${itemId}`);
  }
  return item;
}

export async function chooseFromMenu(trigger: string, itemId: string): Promise<void> {
  await openMenu(trigger);
  await act(async () => {
    fireEvent.click(menuItem(itemId));
  });
}
