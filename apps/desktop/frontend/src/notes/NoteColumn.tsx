import { ArchiveRestore, ArrowLeft, Pencil, Pin, PinOff, Trash2 } from 'lucide-react';
import { useCallback, useEffect, useState } from 'react';
import type { Note } from '../bridge/bindingModels';
import { useI18n } from '../context/LocaleProvider';
import { useSaveStatus } from '../context/SaveStatusProvider';
import { Banner } from '../kit/Banner';
import { Button, IconButton } from '../kit/Button';
import { ErrorBoundary } from '../kit/ErrorBoundary';
import { ExportMenu } from '../export/ExportMenu';
import { flushPendingSaves } from '../saves/saveFlushRegistry';
import { formatNoteDate } from './noteDate';
import { NoteEditView } from './NoteEditView';
import { NoteReadView } from './NoteReadView';
import type { OpenNoteState } from './useOpenNote';

function NoteHeader({ note }: { note: Note }) {
  const { t, bcp47 } = useI18n();
  const title = note.title.trim();
  return (
    <header className="quillmere-note-header">
      <h1 className={title ? 'quillmere-note-title' : 'quillmere-note-title quillmere-untitled'}>
        {title || t('note.untitled')}
      </h1>
      <p className="quillmere-note-meta">
        <time dateTime={note.noteDate}>{formatNoteDate(note.noteDate, bcp47)}</time>
        {note.participants.length > 0 && (
          <span className="quillmere-note-participants" aria-label={t('note.participants')}>
            {note.participants.map((name) => (
              <span key={name} className="quillmere-chip">
                {name}
              </span>
            ))}
          </span>
        )}
      </p>
    </header>
  );
}

/** The open note: its read or edit view, the actions on it and the save banner. */
export function NoteColumn({ state }: { state: OpenNoteState }) {
  const { t } = useI18n();
  const { saveError, dismissSaveError } = useSaveStatus();
  const { open } = state;
  const openId = open?.note.id;
  // A failed export or picture: its text as shown.
  const [noteError, setNoteError] = useState<string | null>(null);

  // Such a failure belongs to the note it was about.
  useEffect(() => setNoteError(null), [openId]);

  const showExportError = useCallback((message: string) => {
    if (message.trim() !== '') {
      setNoteError(message);
    }
  }, []);
  const showPictureError = useCallback(() => setNoteError(t('image.loadFailed')), [t]);

  const errorText = noteError ?? saveError;
  const banner = errorText !== null && (
    <Banner
      dismissLabel={t('banner.dismiss')}
      onDismiss={() => {
        setNoteError(null);
        dismissSaveError();
      }}
    >
      {errorText}
    </Banner>
  );

  if (open === null) {
    return (
      <section className="quillmere-note-column">
        {banner}
        <p className="quillmere-note-idle">{t('note.idle')}</p>
      </section>
    );
  }

  const { note, trashed, mode } = open;
  return (
    <section className="quillmere-note-column">
      <div className="quillmere-note-toolbar">
        {mode === 'edit' ? (
          <Button variant="ghost" onClick={state.backToReading}>
            <ArrowLeft size={16} aria-hidden />
            {t('note.back')}
          </Button>
        ) : (
          !trashed && (
            <Button onClick={state.startEditing}>
              <Pencil size={15} aria-hidden />
              {t('note.edit')}
            </Button>
          )
        )}
        <span className="quillmere-spacer" />
        {trashed ? (
          <Button onClick={state.restore}>
            <ArchiveRestore size={15} aria-hidden />
            {t('note.restore')}
          </Button>
        ) : (
          <>
            <ExportMenu
              noteId={note.id}
              // The edit view's fields go to the backend first, so the export holds them.
              onBeforeExport={mode === 'edit' ? flushPendingSaves : undefined}
              onExportError={showExportError}
            />
            <IconButton
              label={note.isPinned ? t('note.unpin') : t('note.pin')}
              aria-pressed={note.isPinned}
              icon={note.isPinned ? <PinOff size={16} aria-hidden /> : <Pin size={16} aria-hidden />}
              onClick={state.togglePinned}
            />
            <IconButton
              label={t('note.moveToTrash')}
              icon={<Trash2 size={16} aria-hidden />}
              onClick={state.moveToTrash}
            />
          </>
        )}
      </div>
      {banner}
      <div className="quillmere-note-scroll">
        {mode === 'edit' ? (
          // A body the editor cannot read fails the edit view, not the page.
          <ErrorBoundary
            key={note.id}
            logText="edit note failed"
            fallback={<p className="quillmere-note-display-error">{t('note.displayError')}</p>}
          >
            <NoteEditView note={note} onPictureError={showPictureError} />
          </ErrorBoundary>
        ) : (
          <article className="quillmere-note-read">
            <NoteHeader note={note} />
            <NoteReadView noteId={note.id} body={note.body} />
          </article>
        )}
      </div>
    </section>
  );
}
