// Records as they cross the bridge, with the backend's JSON field names: one
// class per record of the bridge's contract, its fields made from the
// contract's list.

import { bridgeRecords, type RecordName, type WireRecord } from './contract';

type Source = Record<string, unknown> | string | null | undefined;

function fieldsOf(source: Source): Record<string, unknown> {
  if (typeof source === 'string') {
    return (JSON.parse(source) ?? {}) as Record<string, unknown>;
  }
  return source ?? {};
}

// How a field of each type is read: a value of another type (a record made
// by hand, a missing field) reads as undefined, and the field then takes its
// empty value.
const fieldTypes: Record<string, { read: (value: unknown) => unknown; empty: () => unknown }> = {
  text: { read: (value) => (typeof value === 'string' ? value : undefined), empty: () => '' },
  flag: { read: (value) => (typeof value === 'boolean' ? value : undefined), empty: () => false },
  count: { read: (value) => (typeof value === 'number' ? value : undefined), empty: () => 0 },
  'text[]': {
    read: (value) => (Array.isArray(value) ? value.filter((name) => typeof name === 'string') : undefined),
    empty: () => [],
  },
};

interface RecordClass<R extends RecordName> {
  new (): WireRecord<R>;
  /** Reads a record from JSON text or an object; unknown keys are ignored. */
  createFrom<T>(this: new () => T, source?: Source): T;
}

// A field that the page may leave out stays undefined unless the source has
// it with its type.
function recordClass<R extends RecordName>(name: R): RecordClass<R> {
  const fields = Object.entries(bridgeRecords[name]).map(([key, type]: [string, string]) => {
    const leftOut = type.endsWith('?');
    const fieldType = fieldTypes[leftOut ? type.slice(0, -1) : type];
    if (fieldType === undefined) {
      throw new Error(`${name}.${key}: no reader for ${type}`);
    }
    return { key, leftOut, ...fieldType };
  });

  class Wire {
    constructor() {
      const self = this as Record<string, unknown>;
      for (const { key, leftOut, empty } of fields) {
        self[key] = leftOut ? undefined : empty();
      }
    }

    static createFrom<T>(this: new () => T, source: Source = {}): T {
      const s = fieldsOf(source);
      const record = new this();
      const self = record as Record<string, unknown>;
      for (const { key, leftOut, read, empty } of fields) {
        self[key] = read(s[key]) ?? (leftOut ? undefined : empty());
      }
      return record;
    }
  }
  return Wire as unknown as RecordClass<R>;
}

export class AppPreferencesState extends recordClass('AppPreferencesState') {}
export class BlockHighlightColor extends recordClass('BlockHighlightColor') {}
export class BlockHighlightColorInput extends recordClass('BlockHighlightColorInput') {}
export class ListItem extends recordClass('ListItem') {}
export class NavCounts extends recordClass('NavCounts') {}
export class Note extends recordClass('Note') {}
export class StorageInfo extends recordClass('StorageInfo') {}
export class WelcomeContent extends recordClass('WelcomeContent') {}
