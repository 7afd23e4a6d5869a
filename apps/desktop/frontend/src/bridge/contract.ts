// What crosses between the backend and the page: the bound methods with the
// types of their positional arguments and results, the records' fields in
// the order the backend writes them, and the backend's events. The fixture
// testdata/bridge_contract.json says the same; the backend's tests hold its
// method table and writers to it, and bridgeContract.test.ts holds this
// module, the wrappers and the record classes to it.
//
// Types: "text", "flag", "count", "none" (no value), a record's name, or a
// type and "[]" for a list of it. "?" after a field's type: the page may
// leave the field out.

export const bridgeMethods = {
  CreateNote: { args: [], result: 'Note' },
  GetNote: { args: ['text'], result: 'Note' },
  ListNotes: { args: ['text', 'text'], result: 'ListItem[]' },
  GetNavCounts: { args: [], result: 'NavCounts' },
  SaveNoteBody: { args: ['text', 'text'], result: 'none' },
  SaveNoteTitle: { args: ['text', 'text'], result: 'none' },
  SaveNoteDate: { args: ['text', 'text'], result: 'none' },
  SetNotePinned: { args: ['text', 'flag'], result: 'Note' },
  TrashNote: { args: ['text'], result: 'none' },
  RestoreNote: { args: ['text'], result: 'Note' },
  ListParticipantNames: { args: [], result: 'text[]' },
  SetNoteParticipants: { args: ['text', 'text[]'], result: 'none' },
  SaveNoteImage: { args: ['text', 'text', 'text'], result: 'text' },
  ImportNoteImageFromPath: { args: ['text', 'text'], result: 'text' },
  GetNoteImageDataURL: { args: ['text', 'text'], result: 'text' },
  ListBlockHighlightColors: { args: [], result: 'BlockHighlightColor[]' },
  CreateBlockHighlightColor: { args: ['BlockHighlightColorInput'], result: 'BlockHighlightColor' },
  UpdateBlockHighlightColor: { args: ['BlockHighlightColor'], result: 'BlockHighlightColor' },
  DeleteBlockHighlightColor: { args: ['text'], result: 'none' },
  GetWelcomeContent: { args: ['text'], result: 'WelcomeContent' },
  GetStorageInfo: { args: [], result: 'StorageInfo' },
  PickDataDirectory: { args: [], result: 'text' },
  SetDataDirectory: { args: ['text'], result: 'StorageInfo' },
  ClearDataDirectory: { args: [], result: 'StorageInfo' },
  RevealDatabaseInFinder: { args: [], result: 'none' },
  OpenDataDirectoryInFinder: { args: [], result: 'none' },
  GetLanguage: { args: [], result: 'text' },
  SetLanguage: { args: ['text'], result: 'text' },
  GetSettingsWizardCompleted: { args: [], result: 'flag' },
  CompleteSettingsWizard: { args: [], result: 'none' },
  ResetPreferences: { args: [], result: 'AppPreferencesState' },
  ExportNote: { args: ['text', 'text'], result: 'none' },
  SaveNoteExport: { args: ['text', 'text', 'text'], result: 'none' },
  NotifySaveFlushDone: { args: [], result: 'none' },
} as const;

export const bridgeRecords = {
  Note: {
    id: 'text',
    title: 'text',
    noteDate: 'text',
    createdAt: 'text',
    updatedAt: 'text',
    /** The body document as JSON text; empty for a note never edited. */
    body: 'text',
    isPinned: 'flag',
    participants: 'text[]',
  },
  // The list's rows are found in its text by "id" coming first.
  ListItem: {
    id: 'text',
    title: 'text',
    noteDate: 'text',
    preview: 'text',
    lineCount: 'count',
    isPinned: 'flag',
    isTrashed: 'flag',
    participants: 'text[]',
  },
  NavCounts: { notes: 'count', pinned: 'count', trash: 'count' },
  BlockHighlightColor: { id: 'text', name: 'text', backgroundColor: 'text', color: 'text', sortOrder: 'count' },
  /** Left out or blank, the id is chosen by the backend. */
  BlockHighlightColorInput: { id: 'text?', name: 'text', backgroundColor: 'text', color: 'text' },
  WelcomeContent: { locale: 'text', title: 'text', lead: 'text', body: 'text', nextHint: 'text' },
  StorageInfo: {
    dataDirectory: 'text',
    databasePath: 'text',
    defaultDataDirectory: 'text',
    settingsPath: 'text',
    isCustom: 'flag',
  },
  AppPreferencesState: { language: 'text' },
} as const;

export const bridgeEvents = {
  /** Sent at close, without payload; answered with NotifySaveFlushDone. */
  saveFlush: 'quillmere:request-save-flush',
} as const;

export type MethodName = keyof typeof bridgeMethods;
export type RecordName = keyof typeof bridgeRecords;

interface Scalars {
  text: string;
  flag: boolean;
  count: number;
  none: void;
}

type Fields<R extends RecordName> = (typeof bridgeRecords)[R];
type LeftOut<F> = { [K in keyof F]: F[K] extends `${string}?` ? K : never }[keyof F];

/** A record as it crosses the bridge: a plain object with its fields. */
export type WireRecord<R extends RecordName> = {
  -readonly [K in Exclude<keyof Fields<R>, LeftOut<Fields<R>>>]: WireType<Fields<R>[K]>;
} & {
  -readonly [K in LeftOut<Fields<R>>]?: Fields<R>[K] extends `${infer T}?` ? WireType<T> : never;
};

/** The page's type of a contract type. */
export type WireType<T> = T extends `${infer Item}[]`
  ? WireType<Item>[]
  : T extends keyof Scalars
    ? Scalars[T]
    : T extends RecordName
      ? WireRecord<T>
      : never;

type WireTuple<T extends readonly unknown[]> = { -readonly [I in keyof T]: WireType<T[I]> };

export type MethodArgs<M extends MethodName> = WireTuple<(typeof bridgeMethods)[M]['args']>;
export type MethodResult<M extends MethodName> = WireType<(typeof bridgeMethods)[M]['result']>;
