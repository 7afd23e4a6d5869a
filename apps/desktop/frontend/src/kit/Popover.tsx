import * as RadixPopover from '@radix-ui/react-popover';
import type { ReactNode } from 'react';

export interface PopoverProps {
  // The element that opens the popover; it must accept a ref (the kit's buttons do).
  trigger: ReactNode;
  open?: boolean;
  onOpenChange?: (open: boolean) => void;
  align?: 'start' | 'center' | 'end';
  /**
   * Called as the popover closes, before the focus goes back to the trigger;
   * preventDefault() keeps it from going there.
   */
  onCloseAutoFocus?: (event: Event) => void;
  children: ReactNode;
}

export function Popover({ trigger, open, onOpenChange, align = 'start', onCloseAutoFocus, children }: PopoverProps) {
  return (
    <RadixPopover.Root open={open} onOpenChange={onOpenChange}>
      <RadixPopover.Trigger asChild>{trigger}</RadixPopover.Trigger>
      <RadixPopover.Portal>
        <RadixPopover.Content
          className="quillmere-popover"
          align={align}
          sideOffset={4}
          onCloseAutoFocus={onCloseAutoFocus}
        >
          {children}
        </RadixPopover.Content>
      </RadixPopover.Portal>
    </RadixPopover.Root>
  );
}
