import { fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { describe, expect, it } from 'vitest';
import { MultiSelector } from './MultiSelector';

function Harness({ initial }: { initial: string[] }) {
  const [values, setValues] = useState(initial);
  return (
    <>
      <MultiSelector
        label="Participants"
        values={values}
        suggestions={['Anna', 'Bob', 'Bodil', 'Carl']}
        onValuesChange={setValues}
        removeLabel={(name) => `Remove ${name}`}
      />
      <output>{values.join('|')}</output>
    </>
  );
}

function setup(initial: string[] = []) {
  render(<Harness initial={initial} />);
  const input = screen.getByRole('combobox', { name: 'Participants' });
  const type = (text: string) => fireEvent.change(input, { target: { value: text } });
  const press = (key: string) => fireEvent.keyDown(input, { key });
  const values = () => screen.getByRole('status').textContent;
  return { input, type, press, values };
}

describe('MultiSelector', () => {
  it('does offer the names that hold the typed text and are not chosen yet', () => {
    const { input, type } = setup(['Bob']);
    fireEvent.focus(input);
    type('bo');

    expect(screen.getAllByRole('option').map((option) => option.textContent)).toEqual(['Bodil']);
  });

  it.each([
    { name: 'a typed name, trimmed', initial: [], steps: [' Dora ', 'Enter'], want: 'Dora' },
    { name: 'the highlighted suggestion', initial: [], steps: ['b', 'ArrowDown', 'ArrowDown', 'Enter'], want: 'Bodil' },
    { name: 'nothing for a name already there in other case', initial: ['Anna'], steps: ['ANNA', 'Enter'], want: 'Anna' },
    { name: 'nothing for a blank text', initial: ['Anna'], steps: ['  ', 'Enter'], want: 'Anna' },
    { name: 'without the last name on Backspace in an empty field', initial: ['Anna', 'Bob'], steps: ['', 'Backspace'], want: 'Anna' },
  ])('does give $name', ({ initial, steps, want }) => {
    const { input, type, press, values } = setup(initial);
    fireEvent.focus(input);
    for (const step of steps) {
      if (['Enter', 'ArrowDown', 'Backspace'].includes(step)) {
        press(step);
      } else {
        type(step);
      }
    }

    expect(values()).toBe(want);
  });

  it('does take a clicked suggestion and remove a name by its button', () => {
    const { input, type, values } = setup(['Anna']);
    fireEvent.focus(input);
    type('car');
    fireEvent.click(screen.getByRole('option', { name: 'Carl' }));
    expect(values()).toBe('Anna|Carl');

    fireEvent.click(screen.getByRole('button', { name: 'Remove Anna' }));
    expect(values()).toBe('Carl');
  });
});
