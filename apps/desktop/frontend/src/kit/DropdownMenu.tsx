import * as RadixMenu from '@radix-ui/react-dropdown-menu';
import type { ReactNode } from 'react';

export interface DropdownMenuProps {
  // The element that opens the menu; it must accept a ref (the kit's buttons do).
  trigger: ReactNode;
  align?: 'start' | 'center' | 'end';
  children: ReactNode;
}

export function DropdownMenu({ trigger, align = 'end', children }: DropdownMenuProps) {
  return (
    <RadixMenu.Root modal={false}>
      <RadixMenu.Trigger asChild>{trigger}</RadixMenu.Trigger>
      <RadixMenu.Portal>
        <RadixMenu.Content className="quillmere-menu" align={align} sideOffset={4}>
          {children}
        </RadixMenu.Content>
      </RadixMenu.Portal>
    </RadixMenu.Root>
  );
}

export interface DropdownMenuItemProps {
  // Stable id, also the item's data-id for tests and end-to-end scripts.
  id: string;
  disabled?: boolean;
  onSelect: () => void;
  children: ReactNode;
}

export function DropdownMenuItem({ id, disabled, onSelect, children }: DropdownMenuItemProps) {
  return (
    <RadixMenu.Item className="quillmere-menu-item" data-id={id} disabled={disabled} onSelect={onSelect}>
      {children}
    </RadixMenu.Item>
  );
}
