// One wrapper per bound backend method, typed by the bridge's contract.
// Results are the backend's plain JSON values (no record classes are made
// here); a method without a result resolves with no value (undefined);
// failures reject with the backend's error text. A list the backend has
// nothing for arrives empty, never null.

import type { MethodArgs, MethodName, MethodResult } from './contract';

export type BoundMethod<M extends MethodName> = (...args: MethodArgs<M>) => Promise<MethodResult<M>>;

function bound<M extends MethodName>(name: M): BoundMethod<M> {
  // The shell is looked up at each call: it may be put in place after this module loads.
  return (...args) => window.quillmere.App[name](...args) as Promise<MethodResult<M>>;
}

export const CreateNote = bound('CreateNote');
export const GetNote = bound('GetNote');
/** View, search query. */
export const ListNotes = bound('ListNotes');
export const GetNavCounts = bound('GetNavCounts');
/** Note id, body document as JSON text. */
export const SaveNoteBody = bound('SaveNoteBody');
export const SaveNoteTitle = bound('SaveNoteTitle');
export const SaveNoteDate = bound('SaveNoteDate');
export const SetNotePinned = bound('SetNotePinned');
export const TrashNote = bound('TrashNote');
export const RestoreNote = bound('RestoreNote');
export const ListParticipantNames = bound('ListParticipantNames');
export const SetNoteParticipants = bound('SetNoteParticipants');
/** Note id, the picture as base64, its media type; resolves with the new asset id. */
export const SaveNoteImage = bound('SaveNoteImage');
/** Note id, file path; resolves with the new asset id. */
export const ImportNoteImageFromPath = bound('ImportNoteImageFromPath');
/** Note id, asset id. */
export const GetNoteImageDataURL = bound('GetNoteImageDataURL');
export const ListBlockHighlightColors = bound('ListBlockHighlightColors');
export const CreateBlockHighlightColor = bound('CreateBlockHighlightColor');
export const UpdateBlockHighlightColor = bound('UpdateBlockHighlightColor');
export const DeleteBlockHighlightColor = bound('DeleteBlockHighlightColor');
/** Language code. */
export const GetWelcomeContent = bound('GetWelcomeContent');
export const GetStorageInfo = bound('GetStorageInfo');
/** Resolves with the chosen folder, or the empty text when the dialog was cancelled. */
export const PickDataDirectory = bound('PickDataDirectory');
export const SetDataDirectory = bound('SetDataDirectory');
export const ClearDataDirectory = bound('ClearDataDirectory');
export const RevealDatabaseInFinder = bound('RevealDatabaseInFinder');
export const OpenDataDirectoryInFinder = bound('OpenDataDirectoryInFinder');
export const GetLanguage = bound('GetLanguage');
/** Resolves with the language code as stored. */
export const SetLanguage = bound('SetLanguage');
export const GetSettingsWizardCompleted = bound('GetSettingsWizardCompleted');
export const CompleteSettingsWizard = bound('CompleteSettingsWizard');
export const ResetPreferences = bound('ResetPreferences');
/** Note id, format. */
export const ExportNote = bound('ExportNote');
/** Note id, format, HTML document. */
export const SaveNoteExport = bound('SaveNoteExport');
export const NotifySaveFlushDone = bound('NotifySaveFlushDone');
