import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { exportDocumentTitle } from '../export/noteHtmlDocument';
import { SAVE_FLUSH_EVENT } from '../hooks/useSaveFlushBridge';
import { installFakeShell } from '../test/fakeShell';
import * as appBridge from './appBridge';
import * as bindingModels from './bindingModels';
import { bridgeEvents, bridgeMethods, bridgeRecords } from './contract';

// The bridge as the backend's tests hold its method table and writers to it.
interface Contract {
  methods: Record<string, { args: string[]; result: string }>;
  records: Record<string, Record<string, string>>;
  events: Record<string, string>;
  exportTitles: { name: string; title: string; body: unknown; exportTitle: string }[];
}
const contract = JSON.parse(
  readFileSync(resolve(import.meta.dirname, '../../../testdata/bridge_contract.json'), 'utf8'),
) as Contract;

/** A value of the type whose every field differs from its empty value. */
function sample(type: string, seed: string): unknown {
  if (type.endsWith('[]')) {
    return [sample(type.slice(0, -2), `${seed}.0`), sample(type.slice(0, -2), `${seed}.1`)];
  }
  const record = contract.records[type];
  if (record !== undefined) {
    return Object.fromEntries(Object.entries(record).map(([key, field]) => [key, sample(field, `${seed}.${key}`)]));
  }
  const samples: Record<string, unknown> = { text: seed, 'text?': seed, flag: true, count: seed.length, none: undefined };
  if (!(type in samples)) {
    throw new Error(`no sample of ${type}`);
  }
  return samples[type];
}

const empties: Record<string, unknown> = { text: '', 'text?': undefined, flag: false, count: 0, 'text[]': [] };

describe('the bridge contract', () => {
  afterEach(() => {
    vi.restoreAllMocks();
  });

  it('is the one the page is typed by', () => {
    expect({ methods: bridgeMethods, records: bridgeRecords, events: bridgeEvents }).toEqual({
      methods: contract.methods,
      records: contract.records,
      events: contract.events,
    });
    // The backend writes the fields in this order, and the list's reader relies on it.
    for (const [name, fields] of Object.entries(contract.records)) {
      expect(Object.keys(bridgeRecords[name as keyof typeof bridgeRecords]), name).toEqual(Object.keys(fields));
    }
  });

  it('has a wrapper for every method, which hands its arguments and answer through unchanged', async () => {
    expect(Object.keys(appBridge).sort()).toEqual(Object.keys(contract.methods).sort());
    const calls = Object.fromEntries(
      Object.entries(contract.methods).map(([name, { result }]) => [name, vi.fn(async () => sample(result, name))]),
    );
    installFakeShell(calls);

    for (const [name, { args, result }] of Object.entries(contract.methods)) {
      const values = args.map((type, i) => sample(type, `${name}.${i}`));
      const wrapper = appBridge[name as keyof typeof appBridge] as (...args: unknown[]) => Promise<unknown>;
      await expect(wrapper(...values), name).resolves.toEqual(sample(result, name));
      expect(calls[name], name).toHaveBeenCalledExactlyOnceWith(...values);
    }
  });

  it.each(Object.entries(contract.records))('has a record class that reads every field of %s', (name, fields) => {
    const models = bindingModels as unknown as Record<
      string,
      { createFrom: (source: unknown) => object } | undefined
    >;
    const model = models[name];
    expect(model, `no record class ${name}`).toBeDefined();

    const full = sample(name, name) as Record<string, unknown>;
    expect(Object.entries(model!.createFrom(full))).toEqual(Object.entries(full));
    expect(Object.entries(model!.createFrom(JSON.stringify(full)))).toEqual(Object.entries(full));
    const empty = Object.fromEntries(Object.entries(fields).map(([key, type]) => [key, empties[type]]));
    expect(Object.entries(model!.createFrom({}))).toEqual(Object.entries(empty));
  });

  it('has no record class beyond its records', () => {
    expect(Object.keys(bindingModels).sort()).toEqual(Object.keys(contract.records).sort());
  });

  it('names the close event the page listens for', () => {
    expect(SAVE_FLUSH_EVENT).toBe(contract.events.saveFlush);
  });

  it.each(contract.exportTitles.map((c) => [c.name, c] as const))(
    'gives the backend\'s export title: %s',
    (_name, c) => {
      const body = typeof c.body === 'string' ? c.body : JSON.stringify(c.body);
      expect(exportDocumentTitle({ id: 'n', title: c.title, body, noteDate: '', participants: [] })).toBe(c.exportTitle);
    },
  );
});
