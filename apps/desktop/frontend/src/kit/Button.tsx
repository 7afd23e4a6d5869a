import * as RadixTooltip from '@radix-ui/react-tooltip';
import { forwardRef, useLayoutEffect, useRef, useState, type ButtonHTMLAttributes, type ReactNode } from 'react';

export type ButtonVariant = 'solid' | 'outline' | 'ghost';
export type ButtonSize = 'sm' | 'md';

export interface ButtonProps extends ButtonHTMLAttributes<HTMLButtonElement> {
  variant?: ButtonVariant;
  size?: ButtonSize;
}

function classes(base: string, variant: ButtonVariant, size: ButtonSize, extra?: string): string {
  return [base, `quillmere-button-${variant}`, `quillmere-button-${size}`, extra].filter(Boolean).join(' ');
}

// forwardRef so Radix triggers (asChild) can place their handlers and focus on it.
export const Button = forwardRef<HTMLButtonElement, ButtonProps>(function Button(
  { variant = 'outline', size = 'md', className, type = 'button', ...rest },
  ref,
) {
  return <button ref={ref} type={type} className={classes('quillmere-button', variant, size, className)} {...rest} />;
});

export interface IconButtonProps extends Omit<ButtonProps, 'children'> {
  // The accessible name; also shown as the tooltip.
  label: string;
  icon: ReactNode;
}

/**
 * A button that shows only its icon, with its label as a tooltip on hover
 * and keyboard focus. The tooltip is the page's own, so it closes when the
 * menu or popover that the button opens is open (the menu's trigger marks
 * the button expanded) and goes with the button when it leaves the page.
 * Once that menu or popover has been open, the tooltip waits for a new hover
 * or a new focus: the hover before the click is never ended while the menu
 * hides the tooltip, which would come back over whatever the user does next.
 */
export const IconButton = forwardRef<HTMLButtonElement, IconButtonProps>(function IconButton(
  { label, icon, variant = 'ghost', size = 'md', className, type = 'button', onPointerEnter, onBlur, ...rest },
  ref,
) {
  const [tooltipOpen, setTooltipOpen] = useState(false);
  // Read by the tooltip's own handlers, which may run before a re-render.
  const tooltipHeld = useRef(false);
  const expanded = rest['aria-expanded'] === true || rest['aria-expanded'] === 'true';
  useLayoutEffect(() => {
    if (expanded) {
      tooltipHeld.current = true;
      setTooltipOpen(false);
    }
  }, [expanded]);
  const release = () => {
    if (!expanded) {
      tooltipHeld.current = false;
    }
  };
  return (
    <RadixTooltip.Provider delayDuration={500}>
      <RadixTooltip.Root
        open={tooltipOpen && !expanded}
        onOpenChange={(open) => setTooltipOpen(open && !tooltipHeld.current)}
      >
        <RadixTooltip.Trigger asChild>
          <button
            ref={ref}
            type={type}
            aria-label={label}
            className={classes('quillmere-icon-button', variant, size, className)}
            onPointerEnter={(event) => {
              release();
              onPointerEnter?.(event);
            }}
            onBlur={(event) => {
              release();
              onBlur?.(event);
            }}
            {...rest}
          >
            {icon}
          </button>
        </RadixTooltip.Trigger>
        <RadixTooltip.Portal>
          <RadixTooltip.Content className="quillmere-tooltip" side="top" sideOffset={4} collisionPadding={4}>
            {label}
          </RadixTooltip.Content>
        </RadixTooltip.Portal>
      </RadixTooltip.Root>
    </RadixTooltip.Provider>
  );
});
