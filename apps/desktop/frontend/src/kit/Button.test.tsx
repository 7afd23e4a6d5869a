import { act, fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { openMenu } from '../test/menus';
import { IconButton } from './Button';
import { DropdownMenu, DropdownMenuItem } from './DropdownMenu';

const tooltip = () => screen.queryByRole('tooltip')?.textContent ?? null;

async function focusButton(name: string) {
  await act(async () => screen.getByRole('button', { name }).focus());
}

describe('IconButton', () => {
  it('shows its label as a tooltip on focus and closes it when its menu opens', async () => {
    render(
      <DropdownMenu trigger={<IconButton label="Export" icon="E" />}>
        <DropdownMenuItem id="export-txt" onSelect={() => {}}>
          Plain text
        </DropdownMenuItem>
      </DropdownMenu>,
    );
    await focusButton('Export');
    expect(tooltip()).toBe('Export');

    await openMenu('Export');
    expect(screen.getByRole('menuitem').textContent).toBe('Plain text');
    expect(tooltip()).toBeNull();

    // The pointer back on the button, past the hover delay, while the menu is open.
    fireEvent.pointerMove(screen.getByRole('button', { name: 'Export' }));
    await act(() => new Promise((resolve) => setTimeout(resolve, 600)));
    expect(screen.getByRole('menuitem').textContent).toBe('Plain text');
    expect(tooltip()).toBeNull();
  });

  it('takes its tooltip along when it leaves the page', async () => {
    const { rerender } = render(<IconButton label="Move to trash" icon="T" />);
    await focusButton('Move to trash');
    expect(tooltip()).toBe('Move to trash');

    rerender(<p>the note is gone</p>);
    expect(tooltip()).toBeNull();
  });
});
