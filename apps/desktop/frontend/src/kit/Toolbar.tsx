import * as RadixToolbar from '@radix-ui/react-toolbar';
import { forwardRef, type ReactNode } from 'react';
import { IconButton, type IconButtonProps } from './Button';
import './richText.css';

/**
 * A row of controls that is one stop of the Tab key: the arrow keys move
 * between its buttons, and Tab leaves it from the one last focused.
 */
export function Toolbar({ label, children }: { label: string; children: ReactNode }) {
  return (
    <RadixToolbar.Root className="quillmere-toolbar" aria-label={label} loop>
      {children}
    </RadixToolbar.Root>
  );
}

export function ToolbarSeparator() {
  return <RadixToolbar.Separator className="quillmere-toolbar-separator" />;
}

/** The kit's icon button as a stop of the toolbar; it may also be a menu's or a popover's trigger. */
export const ToolbarButton = forwardRef<HTMLButtonElement, IconButtonProps>(function ToolbarButton(props, ref) {
  return (
    <RadixToolbar.Button asChild>
      <IconButton ref={ref} {...props} />
    </RadixToolbar.Button>
  );
});
