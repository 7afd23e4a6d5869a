import { X } from 'lucide-react';
import { useId, useState, type KeyboardEvent } from 'react';
import { IconButton } from './Button';

export interface MultiSelectorProps {
  label: string;
  hideLabel?: boolean;
  values: string[];
  // Offered while typing; values already chosen are left out.
  suggestions: string[];
  onValuesChange: (values: string[]) => void;
  placeholder?: string;
  // Accessible name of the button that removes one value.
  removeLabel: (value: string) => string;
}

const MAX_SUGGESTIONS = 8;

function fold(text: string): string {
  return text.trim().toLocaleLowerCase();
}

/** Free-text values shown as removable chips, with suggestions while typing. */
export function MultiSelector({
  label,
  hideLabel = false,
  values,
  suggestions,
  onValuesChange,
  placeholder,
  removeLabel,
}: MultiSelectorProps) {
  const inputId = useId();
  const listId = useId();
  const [text, setText] = useState('');
  const [open, setOpen] = useState(false);
  const [active, setActive] = useState(-1);

  const chosen = new Set(values.map(fold));
  const typed = fold(text);
  const matches = suggestions
    .filter((suggestion) => !chosen.has(fold(suggestion)) && fold(suggestion).includes(typed))
    .slice(0, MAX_SUGGESTIONS);
  const showList = open && typed !== '' && matches.length > 0;

  function add(value: string) {
    const name = value.trim();
    setText('');
    setActive(-1);
    if (name !== '' && !chosen.has(fold(name))) {
      onValuesChange([...values, name]);
    }
  }

  function remove(index: number) {
    onValuesChange(values.filter((_, i) => i !== index));
  }

  function onKeyDown(event: KeyboardEvent<HTMLInputElement>) {
    switch (event.key) {
      case 'Enter':
        event.preventDefault();
        add(showList && active >= 0 ? matches[active] : text);
        break;
      case 'ArrowDown':
      case 'ArrowUp':
        if (showList) {
          event.preventDefault();
          const step = event.key === 'ArrowDown' ? 1 : -1;
          setActive((active + step + matches.length) % matches.length);
        }
        break;
      case 'Escape':
        setOpen(false);
        break;
      case 'Backspace':
        if (text === '' && values.length > 0) {
          remove(values.length - 1);
        }
        break;
    }
  }

  return (
    <div className="quillmere-field quillmere-multi">
      <label htmlFor={inputId} className={hideLabel ? 'quillmere-visually-hidden' : 'quillmere-field-label'}>
        {label}
      </label>
      <div className="quillmere-field-control quillmere-multi-control">
        {values.map((value, index) => (
          <span key={value} className="quillmere-chip">
            {value}
            <IconButton
              label={removeLabel(value)}
              size="sm"
              className="quillmere-chip-remove"
              icon={<X size={12} aria-hidden />}
              onClick={() => remove(index)}
            />
          </span>
        ))}
        <input
          id={inputId}
          className="quillmere-field-input"
          role="combobox"
          aria-expanded={showList}
          aria-controls={listId}
          aria-autocomplete="list"
          aria-activedescendant={showList && active >= 0 ? `${listId}-${active}` : undefined}
          autoComplete="off"
          value={text}
          placeholder={placeholder}
          onChange={(event) => {
            setText(event.target.value);
            setActive(-1);
            setOpen(true);
          }}
          onKeyDown={onKeyDown}
          onFocus={() => setOpen(true)}
          onBlur={() => {
            setOpen(false);
            add(text);
          }}
        />
      </div>
      {showList && (
        <ul id={listId} role="listbox" className="quillmere-multi-list">
          {matches.map((match, index) => (
            <li
              key={match}
              id={`${listId}-${index}`}
              role="option"
              aria-selected={index === active}
              className="quillmere-multi-option"
              // Keep the focus in the input, so the click does not commit the typed text first.
              onMouseDown={(event) => event.preventDefault()}
              onClick={() => add(match)}
            >
              {match}
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
