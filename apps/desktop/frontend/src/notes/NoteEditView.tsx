import { useEffect, useRef, useState, type KeyboardEvent, type MouseEvent } from 'react';
import { ListParticipantNames } from '../bridge/appBridge';
import type { Note } from '../bridge/bindingModels';
import { useI18n } from '../context/LocaleProvider';
import { NoteEditor, type NoteEditorHandle } from '../editor/NoteEditor';
import { MultiSelector } from '../kit/MultiSelector';
import { TextField } from '../kit/TextField';
import { useNoteBodySave, useNoteDateSave, useNoteParticipantsSave, useNoteTitleSave } from '../saves/noteSavers';
import { localInputFromNoteDate, noteDateFromLocalInput } from './noteDate';

// Set only in the window benchmark's second build of the page, which times
// the editor without its body saver beside the real one.
const BODY_SAVER_DETACHED = import.meta.env.VITE_QUILLMERE_BODY_SAVER_DETACHED === '1';
const ignoreBody = () => {};

export interface NoteEditViewProps {
  /** The note as read when the view opened; the fields are the view's own from then on. */
  note: Note;
  /** A picture pasted into or chosen for the body could not be inserted. */
  onPictureError: () => void;
}

/** Title, date, participants and body of one note, each saved on its own. Keyed by the note id. */
export function NoteEditView({ note, onPictureError }: NoteEditViewProps) {
  const { t } = useI18n();
  const [title, setTitle] = useState(note.title);
  const [date, setDate] = useState(() => localInputFromNoteDate(note.noteDate));
  const [participants, setParticipants] = useState(note.participants);
  const [knownNames, setKnownNames] = useState<string[]>([]);
  const titleSave = useNoteTitleSave(note.id);
  const dateSave = useNoteDateSave(note.id);
  const participantsSave = useNoteParticipantsSave(note.id);
  const bodySave = useNoteBodySave(note.id);
  const editor = useRef<NoteEditorHandle>(null);

  // Enter in the title goes on to the body, as the next line of the note.
  const titleKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'Enter' && !event.nativeEvent.isComposing) {
      event.preventDefault();
      editor.current?.focusStart();
    }
  };

  // A press in the empty space below the body's last block puts the caret at
  // its end, as on a page: on the body's own boxes, never on a control.
  const pressBelowBody = (event: MouseEvent<HTMLDivElement>) => {
    const content = event.currentTarget.querySelector('[data-lexical-editor]');
    const target = event.target;
    if (event.button !== 0 || content === null || !(target instanceof Element) || !target.contains(content)) {
      return;
    }
    const last = content.lastElementChild ?? content;
    if (event.clientY > last.getBoundingClientRect().bottom) {
      event.preventDefault();
      editor.current?.focusEnd();
    }
  };

  useEffect(() => {
    let active = true;
    ListParticipantNames()
      .then((names) => {
        if (active) {
          setKnownNames(names);
        }
      })
      .catch((error: unknown) => console.error('list participant names failed', error));
    return () => {
      active = false;
    };
  }, []);

  return (
    <div className="quillmere-note-edit" onMouseDown={pressBelowBody}>
      <TextField
        className="quillmere-title-field"
        label={t('note.title')}
        hideLabel
        placeholder={t('note.title')}
        value={title}
        // A new note starts with its title.
        autoFocus={note.title === ''}
        onKeyDown={titleKeyDown}
        onValueChange={(value) => {
          setTitle(value);
          titleSave.schedule(value);
        }}
      />
      <div className="quillmere-note-fields">
        <TextField
          className="quillmere-date-field"
          type="datetime-local"
          label={t('note.date')}
          value={date}
          onValueChange={(value) => {
            setDate(value);
            // Half-typed or cleared dates stay in the field unsaved.
            const noteDate = noteDateFromLocalInput(value);
            if (noteDate !== null) {
              dateSave.schedule(noteDate);
            }
          }}
        />
        <MultiSelector
          label={t('note.participants')}
          values={participants}
          suggestions={knownNames}
          placeholder={t('note.addParticipant')}
          removeLabel={(name) => t('note.removeParticipant', { name })}
          onValuesChange={(names) => {
            setParticipants(names);
            participantsSave.schedule(names);
          }}
        />
      </div>
      <div className="quillmere-note-body">
        <NoteEditor
          ref={editor}
          noteId={note.id}
          body={note.body}
          onChange={BODY_SAVER_DETACHED ? ignoreBody : bodySave.scheduleRead}
          onPictureError={onPictureError}
        />
      </div>
    </div>
  );
}
