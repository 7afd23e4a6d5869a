import { act, render, renderHook, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell } from '../test/fakeShell';
import { LocaleProvider, useI18n } from './LocaleProvider';

function Probe() {
  const { locale, bcp47, isReady, t, setLocale } = useI18n();
  return (
    <div>
      <p data-testid="state">{`${locale} ${bcp47} ${isReady ? 'ready' : 'waiting'}`}</p>
      <p data-testid="text">{t('note.empty')}</p>
      <button type="button" onClick={() => setLocale('es')}>
        es
      </button>
    </div>
  );
}

function renderWithLanguage(GetLanguage: () => Promise<unknown>) {
  installFakeShell({ GetLanguage: vi.fn(GetLanguage) });
  return render(
    <LocaleProvider>
      <Probe />
    </LocaleProvider>,
  );
}

describe('LocaleProvider', () => {
  afterEach(() => {
    vi.restoreAllMocks();
  });

  it.each([
    { stored: 'hu', want: 'hu hu-HU ready', text: 'Üres jegyzet' },
    { stored: ' FR ', want: 'fr fr-FR ready', text: 'Note vide' },
    { stored: 'de', want: 'en en-US ready', text: 'Empty note' },
  ])('does take the stored language $stored', async ({ stored, want, text }) => {
    renderWithLanguage(() => Promise.resolve(stored));

    await waitFor(() => expect(screen.getByTestId('state').textContent).toBe(want));
    expect(screen.getByTestId('text').textContent).toBe(text);
  });

  it('does report not ready until the stored language has been asked for', async () => {
    let answer!: (code: string) => void;
    renderWithLanguage(() => new Promise((resolve) => (answer = resolve)));

    expect(screen.getByTestId('state').textContent).toBe('en en-US waiting');
    await act(async () => answer('es'));
    expect(screen.getByTestId('state').textContent).toBe('es es-ES ready');
  });

  it('does stay English and become ready when the language cannot be read', async () => {
    const consoleError = vi.spyOn(console, 'error').mockImplementation(() => {});
    const failure = new Error('read settings: unexpected end of JSON input');
    renderWithLanguage(() => Promise.reject(failure));

    await waitFor(() => expect(screen.getByTestId('state').textContent).toBe('en en-US ready'));
    expect(consoleError).toHaveBeenCalledWith('load language failed', failure);
  });

  it('does switch the texts when the language is set', async () => {
    renderWithLanguage(() => Promise.resolve('en'));
    await waitFor(() => expect(screen.getByTestId('state').textContent).toBe('en en-US ready'));

    act(() => screen.getByRole('button', { name: 'es' }).click());
    expect(screen.getByTestId('text').textContent).toBe('Nota vacía');
  });
});

describe('useI18n', () => {
  it('does throw outside its provider', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    expect(() => renderHook(() => useI18n())).toThrow(/^useI18n must be used within LocaleProvider$/);
    vi.restoreAllMocks();
  });
});
