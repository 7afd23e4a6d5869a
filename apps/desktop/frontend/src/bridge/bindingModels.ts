// Records as they cross the bridge, with the backend's JSON field names.

type Source = Record<string, unknown> | string | null | undefined;

function fields(source: Source): Record<string, unknown> {
  if (typeof source === 'string') {
    return (JSON.parse(source) ?? {}) as Record<string, unknown>;
  }
  return source ?? {};
}

function text(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

function flag(value: unknown): boolean {
  return value === true;
}

function count(value: unknown): number {
  return typeof value === 'number' ? value : 0;
}

// A list of names; anything else (a record made by hand, a missing field)
// reads as none.
function names(value: unknown): string[] {
  return Array.isArray(value) ? value.filter((name): name is string => typeof name === 'string') : [];
}

export class AppPreferencesState {
  language = '';

  static createFrom(source: Source = {}): AppPreferencesState {
    const s = fields(source);
    const record = new AppPreferencesState();
    record.language = text(s.language);
    return record;
  }
}

export class BlockHighlightColor {
  id = '';
  name = '';
  backgroundColor = '';
  color = '';
  sortOrder = 0;

  static createFrom(source: Source = {}): BlockHighlightColor {
    const s = fields(source);
    const record = new BlockHighlightColor();
    record.id = text(s.id);
    record.name = text(s.name);
    record.backgroundColor = text(s.backgroundColor);
    record.color = text(s.color);
    record.sortOrder = count(s.sortOrder);
    return record;
  }
}

export class BlockHighlightColorInput {
  /** Blank lets the backend choose a new id. */
  id?: string;
  name = '';
  backgroundColor = '';
  color = '';

  static createFrom(source: Source = {}): BlockHighlightColorInput {
    const s = fields(source);
    const record = new BlockHighlightColorInput();
    if (typeof s.id === 'string') {
      record.id = s.id;
    }
    record.name = text(s.name);
    record.backgroundColor = text(s.backgroundColor);
    record.color = text(s.color);
    return record;
  }
}

export class ListItem {
  id = '';
  title = '';
  noteDate = '';
  preview = '';
  lineCount = 0;
  isPinned = false;
  isTrashed = false;
  participants: string[] = [];

  static createFrom(source: Source = {}): ListItem {
    const s = fields(source);
    const record = new ListItem();
    record.id = text(s.id);
    record.title = text(s.title);
    record.noteDate = text(s.noteDate);
    record.preview = text(s.preview);
    record.lineCount = count(s.lineCount);
    record.isPinned = flag(s.isPinned);
    record.isTrashed = flag(s.isTrashed);
    record.participants = names(s.participants);
    return record;
  }
}

export class NavCounts {
  notes = 0;
  pinned = 0;
  trash = 0;

  static createFrom(source: Source = {}): NavCounts {
    const s = fields(source);
    const record = new NavCounts();
    record.notes = count(s.notes);
    record.pinned = count(s.pinned);
    record.trash = count(s.trash);
    return record;
  }
}

export class Note {
  id = '';
  title = '';
  noteDate = '';
  createdAt = '';
  updatedAt = '';
  /** The body document as JSON text; empty for a note never edited. */
  body = '';
  isPinned = false;
  participants: string[] = [];

  static createFrom(source: Source = {}): Note {
    const s = fields(source);
    const record = new Note();
    record.id = text(s.id);
    record.title = text(s.title);
    record.noteDate = text(s.noteDate);
    record.createdAt = text(s.createdAt);
    record.updatedAt = text(s.updatedAt);
    record.body = text(s.body);
    record.isPinned = flag(s.isPinned);
    record.participants = names(s.participants);
    return record;
  }
}

export class StorageInfo {
  dataDirectory = '';
  databasePath = '';
  defaultDataDirectory = '';
  settingsPath = '';
  isCustom = false;

  static createFrom(source: Source = {}): StorageInfo {
    const s = fields(source);
    const record = new StorageInfo();
    record.dataDirectory = text(s.dataDirectory);
    record.databasePath = text(s.databasePath);
    record.defaultDataDirectory = text(s.defaultDataDirectory);
    record.settingsPath = text(s.settingsPath);
    record.isCustom = flag(s.isCustom);
    return record;
  }
}

export class WelcomeContent {
  locale = '';
  title = '';
  lead = '';
  body = '';
  nextHint = '';

  static createFrom(source: Source = {}): WelcomeContent {
    const s = fields(source);
    const record = new WelcomeContent();
    record.locale = text(s.locale);
    record.title = text(s.title);
    record.lead = text(s.lead);
    record.body = text(s.body);
    record.nextHint = text(s.nextHint);
    return record;
  }
}
