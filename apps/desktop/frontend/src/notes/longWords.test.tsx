import { fireEvent, screen } from '@testing-library/react';
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { beforeAll, describe, expect, it } from 'vitest';
import { SaveStatusProvider } from '../context/SaveStatusProvider';
import { MultiSelector } from '../kit/MultiSelector';
import { installEditorShell, renderInPage } from '../test/editorTestUtils';
import { NoteColumn } from './NoteColumn';
import type { OpenNoteState } from './useOpenNote';

// jsdom lays nothing out, but it does apply the page's style sheets, so the
// rule that lets a long word break where it is shown can be read back.
const sheets = ['../styles.css', '../kit/kit.css'].map((path) => readFileSync(resolve(import.meta.dirname, path), 'utf8'));

const longWord = 'Donaudampfschifffahrtselektrizitaetenhauptbetriebswerkbauunterbeamtengesellschaft';

const noop = () => {};

function readState(): OpenNoteState {
  return {
    open: {
      note: {
        id: 'n1',
        title: `Minutes ${longWord}`,
        noteDate: '2024-05-01T09:00:00Z',
        createdAt: '2024-05-01T09:00:00Z',
        updatedAt: '2024-05-01T09:00:00Z',
        body: '',
        isPinned: false,
        participants: [longWord],
      },
      trashed: false,
      mode: 'read',
    },
    openNote: noop,
    createNote: noop,
    startEditing: noop,
    backToReading: noop,
    togglePinned: noop,
    moveToTrash: noop,
    restore: noop,
    noteSaved: noop,
  };
}

beforeAll(() => {
  for (const text of sheets) {
    const style = document.createElement('style');
    style.textContent = text;
    document.head.append(style);
  }
});

describe('a long unbroken word', () => {
  it.each([
    ['the title of the read view', () => screen.getByRole('heading', { level: 1 })],
    ['a participant of the read view', () => screen.getByText(longWord)],
  ])('breaks inside %s instead of running out of the column', async (_name, find) => {
    installEditorShell();
    await renderInPage(
      <SaveStatusProvider onSaved={noop}>
        <NoteColumn state={readState()} />
      </SaveStatusProvider>,
    );

    expect(getComputedStyle(find()).overflowWrap).toBe('anywhere');
  });

  it('breaks inside a chosen name and a suggestion of the participants field', async () => {
    installEditorShell();
    await renderInPage(
      <MultiSelector
        label="Participants"
        values={[longWord]}
        suggestions={[`${longWord}s`]}
        onValuesChange={noop}
        removeLabel={(name) => `Remove ${name}`}
      />,
    );
    fireEvent.change(screen.getByRole('combobox'), { target: { value: 'Donau' } });

    const chip = screen.getByText(longWord);
    expect(getComputedStyle(chip).overflowWrap).toBe('anywhere');
    expect(getComputedStyle(chip).maxWidth).toBe('100%');
    expect(getComputedStyle(screen.getByRole('option')).overflowWrap).toBe('anywhere');
  });
});
