// One wrapper per bound backend method. Results are the backend's plain JSON
// values (no record classes are made here); a method without a result
// resolves with no value (undefined); failures reject with the backend's
// error text. A list the backend has nothing for arrives empty, never null.

import type {
  AppPreferencesState,
  BlockHighlightColor,
  BlockHighlightColorInput,
  ListItem,
  NavCounts,
  Note,
  StorageInfo,
  WelcomeContent,
} from './bindingModels';

function app(): QuillmereShell['App'] {
  return window.quillmere.App;
}

export function CreateNote(): Promise<Note> {
  return app().CreateNote() as Promise<Note>;
}

export function GetNote(id: string): Promise<Note> {
  return app().GetNote(id) as Promise<Note>;
}

export function ListNotes(view: string, query: string): Promise<ListItem[]> {
  return app().ListNotes(view, query) as Promise<ListItem[]>;
}

export function GetNavCounts(): Promise<NavCounts> {
  return app().GetNavCounts() as Promise<NavCounts>;
}

export function SaveNoteBody(id: string, body: string): Promise<void> {
  return app().SaveNoteBody(id, body) as Promise<void>;
}

export function SaveNoteTitle(id: string, title: string): Promise<void> {
  return app().SaveNoteTitle(id, title) as Promise<void>;
}

export function SaveNoteDate(id: string, date: string): Promise<void> {
  return app().SaveNoteDate(id, date) as Promise<void>;
}

export function SetNotePinned(id: string, pinned: boolean): Promise<Note> {
  return app().SetNotePinned(id, pinned) as Promise<Note>;
}

export function TrashNote(id: string): Promise<void> {
  return app().TrashNote(id) as Promise<void>;
}

export function RestoreNote(id: string): Promise<Note> {
  return app().RestoreNote(id) as Promise<Note>;
}

export function ListParticipantNames(): Promise<string[]> {
  return app().ListParticipantNames() as Promise<string[]>;
}

export function SetNoteParticipants(id: string, names: string[]): Promise<void> {
  return app().SetNoteParticipants(id, names) as Promise<void>;
}

/** Resolves with the new asset id. */
export function SaveNoteImage(id: string, base64: string, mime: string): Promise<string> {
  return app().SaveNoteImage(id, base64, mime) as Promise<string>;
}

/** Resolves with the new asset id. */
export function ImportNoteImageFromPath(id: string, path: string): Promise<string> {
  return app().ImportNoteImageFromPath(id, path) as Promise<string>;
}

export function GetNoteImageDataURL(id: string, assetId: string): Promise<string> {
  return app().GetNoteImageDataURL(id, assetId) as Promise<string>;
}

export function ListBlockHighlightColors(): Promise<BlockHighlightColor[]> {
  return app().ListBlockHighlightColors() as Promise<BlockHighlightColor[]>;
}

export function CreateBlockHighlightColor(
  input: BlockHighlightColorInput,
): Promise<BlockHighlightColor> {
  return app().CreateBlockHighlightColor(input) as Promise<BlockHighlightColor>;
}

export function UpdateBlockHighlightColor(
  color: BlockHighlightColor,
): Promise<BlockHighlightColor> {
  return app().UpdateBlockHighlightColor(color) as Promise<BlockHighlightColor>;
}

export function DeleteBlockHighlightColor(id: string): Promise<void> {
  return app().DeleteBlockHighlightColor(id) as Promise<void>;
}

export function GetWelcomeContent(lang: string): Promise<WelcomeContent> {
  return app().GetWelcomeContent(lang) as Promise<WelcomeContent>;
}

export function GetStorageInfo(): Promise<StorageInfo> {
  return app().GetStorageInfo() as Promise<StorageInfo>;
}

/** Resolves with the chosen folder, or the empty text when the dialog was cancelled. */
export function PickDataDirectory(): Promise<string> {
  return app().PickDataDirectory() as Promise<string>;
}

export function SetDataDirectory(path: string): Promise<StorageInfo> {
  return app().SetDataDirectory(path) as Promise<StorageInfo>;
}

export function ClearDataDirectory(): Promise<StorageInfo> {
  return app().ClearDataDirectory() as Promise<StorageInfo>;
}

export function RevealDatabaseInFinder(): Promise<void> {
  return app().RevealDatabaseInFinder() as Promise<void>;
}

export function OpenDataDirectoryInFinder(): Promise<void> {
  return app().OpenDataDirectoryInFinder() as Promise<void>;
}

export function GetLanguage(): Promise<string> {
  return app().GetLanguage() as Promise<string>;
}

/** Resolves with the language code as stored. */
export function SetLanguage(code: string): Promise<string> {
  return app().SetLanguage(code) as Promise<string>;
}

export function GetSettingsWizardCompleted(): Promise<boolean> {
  return app().GetSettingsWizardCompleted() as Promise<boolean>;
}

export function CompleteSettingsWizard(): Promise<void> {
  return app().CompleteSettingsWizard() as Promise<void>;
}

export function ResetPreferences(): Promise<AppPreferencesState> {
  return app().ResetPreferences() as Promise<AppPreferencesState>;
}

export function ExportNote(id: string, format: string): Promise<void> {
  return app().ExportNote(id, format) as Promise<void>;
}

export function SaveNoteExport(id: string, format: string, html: string): Promise<void> {
  return app().SaveNoteExport(id, format, html) as Promise<void>;
}

export function NotifySaveFlushDone(): Promise<void> {
  return app().NotifySaveFlushDone() as Promise<void>;
}
