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

  it('closes its tooltip when an item of its menu is chosen, until the pointer comes back', async () => {
    render(
      <DropdownMenu trigger={<IconButton label="Text style" icon="H" />}>
        <DropdownMenuItem id="heading-1" onSelect={() => {}}>
          Heading 1
        </DropdownMenuItem>
      </DropdownMenu>,
    );
    const button = screen.getByRole('button', { name: 'Text style' });
    const hover = async () => {
      fireEvent.pointerEnter(button);
      fireEvent.pointerMove(button);
      await act(() => new Promise((resolve) => setTimeout(resolve, 600)));
    };
    await hover();
    expect(tooltip()).toBe('Text style');

    await openMenu('Text style');
    fireEvent.pointerLeave(button);
    await act(async () => {
      fireEvent.click(screen.getByRole('menuitem', { name: 'Heading 1' }));
    });
    await act(() => new Promise((resolve) => setTimeout(resolve, 600)));
    expect(screen.queryByRole('menuitem')).toBeNull();
    expect(tooltip()).toBeNull();

    await hover();
    expect(tooltip()).toBe('Text style');
  });

  it('takes its tooltip along when it leaves the page', async () => {
    const { rerender } = render(<IconButton label="Move to trash" icon="T" />);
    await focusButton('Move to trash');
    expect(tooltip()).toBe('Move to trash');

    rerender(<p>the note is gone</p>);
    expect(tooltip()).toBeNull();
  });
});
