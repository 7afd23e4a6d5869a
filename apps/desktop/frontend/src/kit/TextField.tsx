import { forwardRef, useId, type InputHTMLAttributes, type ReactNode } from 'react';

export interface TextFieldProps extends Omit<InputHTMLAttributes<HTMLInputElement>, 'onChange' | 'size'> {
  label: string;
  // The label still names the input for assistive technology.
  hideLabel?: boolean;
  // A decoration before the text, such as a search glass.
  icon?: ReactNode;
  onValueChange?: (value: string) => void;
}

export const TextField = forwardRef<HTMLInputElement, TextFieldProps>(function TextField(
  { label, hideLabel = false, icon, className, id, type = 'text', onValueChange, ...rest },
  ref,
) {
  const ownId = useId();
  const inputId = id ?? ownId;
  return (
    <div className={['quillmere-field', className].filter(Boolean).join(' ')}>
      <label htmlFor={inputId} className={hideLabel ? 'quillmere-visually-hidden' : 'quillmere-field-label'}>
        {label}
      </label>
      <div className="quillmere-field-control">
        {icon && (
          <span className="quillmere-field-icon" aria-hidden>
            {icon}
          </span>
        )}
        <input
          ref={ref}
          id={inputId}
          type={type}
          className="quillmere-field-input"
          onChange={(event) => onValueChange?.(event.target.value)}
          {...rest}
        />
      </div>
    </div>
  );
});
