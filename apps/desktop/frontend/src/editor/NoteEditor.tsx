import { useLexicalComposerContext } from '@lexical/react/LexicalComposerContext';
import { OnChangePlugin } from '@lexical/react/LexicalOnChangePlugin';
import { mergeRegister } from '@lexical/utils';
import { $getRoot, type EditorState } from 'lexical';
import { useCallback, useEffect, useImperativeHandle, useRef, useState, type Ref } from 'react';
import { useI18n } from '../context/LocaleProvider';
import { NoteImagesProvider } from '../context/NoteImagesProvider';
import { RichTextEditor } from '../kit/RichTextEditor';
import { noteNodes } from '../nodes/noteNodes';
import { registerBlockDirections } from './direction';
import { registerHtmlPaste } from './htmlPaste';
import { registerImagePaste } from './imagePaste';
import { $loadBody } from './loadBody';
import { registerModelTyping } from './modelTyping';
import { serializeBody } from './serializeBody';
import { NoteEditorToolbar } from './NoteEditorToolbar';
import { registerTaskItems } from './taskItems';

export interface NoteEditorProps {
  noteId: string;
  /** The stored body; read once when the editor is made. */
  body: string;
  /**
   * Called after every change of the content with a function that gives the
   * whole document as stored text. The text is made only when that function
   * is called: a large note is not written out at every key.
   */
  onChange: (readBody: () => string) => void;
  /** A pasted or chosen picture could not be read, was no whole picture or could not be stored. */
  onPictureError: () => void;
  ref?: Ref<NoteEditorHandle>;
}

/** What the edit view around the editor may ask of it. */
export interface NoteEditorHandle {
  /** Focuses the body with the caret at its start. */
  focusStart(): void;
  /** Focuses the body with the caret at its end. */
  focusEnd(): void;
}

function NoteEditorFocus({ handle }: { handle?: Ref<NoteEditorHandle> }) {
  const [editor] = useLexicalComposerContext();
  useImperativeHandle(handle, () => {
    const focusAt = (end: boolean) => {
      editor.getRootElement()?.focus({ preventScroll: true });
      editor.update(() => (end ? $getRoot().selectEnd() : $getRoot().selectStart()));
    };
    return { focusStart: () => focusAt(false), focusEnd: () => focusAt(true) };
  }, [editor]);
  return null;
}

function NoteEditorPlugins({ noteId, onPictureError }: { noteId: string; onPictureError: () => void }) {
  const [editor] = useLexicalComposerContext();
  const latestOnPictureError = useRef(onPictureError);
  latestOnPictureError.current = onPictureError;
  useEffect(
    () =>
      mergeRegister(
        registerModelTyping(editor),
        registerBlockDirections(editor),
        registerTaskItems(editor),
        registerImagePaste(editor, noteId, () => latestOnPictureError.current()),
        registerHtmlPaste(editor),
      ),
    [editor, noteId],
  );
  return null;
}

function NoteEditorDocument({ noteId, body, onChange, onPictureError, ref }: NoteEditorProps) {
  const { t } = useI18n();
  // The composer reads its first document once; later bodies of the same note are this editor's own.
  const [initialState] = useState(() => (body === '' ? undefined : () => $loadBody(body)));
  const latestOnChange = useRef(onChange);
  latestOnChange.current = onChange;

  // Loading, the default document and the editor's own normalisations carry
  // the history-merge tag, and selection-only updates dirty no node: neither
  // reaches the store, so opening a note leaves its body as it was.
  // The state is immutable, so serializing it later gives the same text.
  const handleChange = useCallback((editorState: EditorState) => {
    latestOnChange.current(() => serializeBody(editorState));
  }, []);

  return (
    <NoteImagesProvider noteId={noteId}>
      <RichTextEditor
        namespace="quillmere-note"
        nodes={noteNodes}
        initialState={initialState}
        label={t('editor.label')}
        toolbar={<NoteEditorToolbar noteId={noteId} onPictureError={onPictureError} />}
      >
        <NoteEditorPlugins noteId={noteId} onPictureError={onPictureError} />
        <NoteEditorFocus handle={ref} />
        <OnChangePlugin ignoreSelectionChange ignoreHistoryMergeTagChange onChange={handleChange} />
      </RichTextEditor>
    </NoteImagesProvider>
  );
}

/**
 * The rich-text editor of one note's body, built anew for every note. A body
 * the editor cannot read throws while rendering, failing the view around it.
 */
export function NoteEditor(props: NoteEditorProps) {
  return <NoteEditorDocument key={props.noteId} {...props} />;
}
