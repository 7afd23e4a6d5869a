import { forwardRef, type ButtonHTMLAttributes, type ReactNode } from 'react';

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

export const IconButton = forwardRef<HTMLButtonElement, IconButtonProps>(function IconButton(
  { label, icon, variant = 'ghost', size = 'md', className, type = 'button', ...rest },
  ref,
) {
  return (
    <button
      ref={ref}
      type={type}
      aria-label={label}
      title={label}
      className={classes('quillmere-icon-button', variant, size, className)}
      {...rest}
    >
      {icon}
    </button>
  );
});
