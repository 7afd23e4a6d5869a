import { useLexicalComposerContext } from '@lexical/react/LexicalComposerContext';
import { useEffect } from 'react';
import { useI18n } from '../context/LocaleProvider';
import { NoteImagesProvider } from '../context/NoteImagesProvider';
import { $loadBody } from '../editor/loadBody';
import { registerTaskItemMarks } from '../editor/taskItems';
import { ErrorBoundary } from '../kit/ErrorBoundary';
import { RichTextView } from '../kit/RichTextView';
import { noteNodes } from '../nodes/noteNodes';

export interface NoteReadViewProps {
  noteId: string;
  body: string;
}

function TaskItemMarks() {
  const [editor] = useLexicalComposerContext();
  useEffect(() => registerTaskItemMarks(editor), [editor]);
  return null;
}

/** The stored body shown read-only. */
export function NoteReadView({ noteId, body }: NoteReadViewProps) {
  const { t } = useI18n();
  if (body.trim() === '') {
    return <p className="quillmere-note-empty">{t('note.empty')}</p>;
  }
  // Keyed by the body: a new body is a new document, and a new chance to read it.
  return (
    <ErrorBoundary
      key={body}
      logText="display note failed"
      fallback={<p className="quillmere-note-display-error">{t('note.displayError')}</p>}
    >
      <NoteImagesProvider noteId={noteId}>
        <RichTextView namespace="quillmere-note" nodes={noteNodes} initialState={() => $loadBody(body)} label={t('editor.label')}>
          <TaskItemMarks />
        </RichTextView>
      </NoteImagesProvider>
    </ErrorBoundary>
  );
}
