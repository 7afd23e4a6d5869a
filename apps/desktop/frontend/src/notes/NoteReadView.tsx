import { useLexicalComposerContext } from '@lexical/react/LexicalComposerContext';
import { Component, useEffect, type ReactNode } from 'react';
import { useI18n } from '../context/LocaleProvider';
import { NoteImagesProvider } from '../context/NoteImagesProvider';
import { $loadBody } from '../editor/loadBody';
import { registerTaskItemMarks } from '../editor/taskItems';
import { RichTextView } from '../kit/RichTextView';
import { noteNodes } from '../nodes/noteNodes';

export interface NoteReadViewProps {
  noteId: string;
  body: string;
}

class UnreadableBody extends Component<{ fallback: ReactNode; children: ReactNode }, { failed: boolean }> {
  state = { failed: false };

  static getDerivedStateFromError() {
    return { failed: true };
  }

  componentDidCatch(error: unknown) {
    console.error('display note failed', error);
  }

  render() {
    return this.state.failed ? this.props.fallback : this.props.children;
  }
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
    <UnreadableBody key={body} fallback={<p className="quillmere-note-display-error">{t('note.displayError')}</p>}>
      <NoteImagesProvider noteId={noteId}>
        <RichTextView namespace="quillmere-note" nodes={noteNodes} initialState={() => $loadBody(body)} label={t('editor.label')}>
          <TaskItemMarks />
        </RichTextView>
      </NoteImagesProvider>
    </UnreadableBody>
  );
}
