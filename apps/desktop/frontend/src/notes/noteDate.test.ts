import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { localInputFromNoteDate, noteDateFromLocalInput } from './noteDate';

// A zone with summer time, so both offsets are seen.
const zone = process.env.TZ;
beforeAll(() => {
  process.env.TZ = 'Europe/Budapest';
});
afterAll(() => {
  process.env.TZ = zone;
});

describe('noteDateFromLocalInput', () => {
  it.each([
    { local: '2024-07-01T10:30', utc: '2024-07-01T08:30:00Z' },
    { local: '2024-01-15T10:30', utc: '2024-01-15T09:30:00Z' },
    { local: '2024-01-01T00:15', utc: '2023-12-31T23:15:00Z' },
    { local: '2024-07-01T10:30:45', utc: '2024-07-01T08:30:45Z' },
    { local: '2024-07-01T10:30:45.5', utc: '2024-07-01T08:30:45.500Z' },
    { local: '2024-02-29T12:00', utc: '2024-02-29T11:00:00Z' },
    { local: '2023-02-29T12:00', utc: null },
    { local: '2024-07-01T24:00', utc: null },
    { local: '2024-07-01', utc: null },
    { local: '', utc: null },
  ])('does read $local in the local zone as $utc', ({ local, utc }) => {
    expect(noteDateFromLocalInput(local)).toBe(utc);
  });
});

describe('localInputFromNoteDate', () => {
  it.each([
    { stored: '2024-07-01T08:30:00Z', local: '2024-07-01T10:30' },
    { stored: '2024-01-15T09:30:59.9Z', local: '2024-01-15T10:30' },
    { stored: '2024-05-01T10:30:00+02:00', local: '2024-05-01T10:30' },
    { stored: 'not a date', local: '' },
  ])('does show $stored as $local', ({ stored, local }) => {
    expect(localInputFromNoteDate(stored)).toBe(local);
  });
});
