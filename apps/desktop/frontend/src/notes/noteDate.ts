// The note date is stored as UTC RFC 3339 text; the date field edits it as
// local date and time in the "YYYY-MM-DDTHH:MM" form of a datetime-local input.

const LOCAL_INPUT = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2})(?::(\d{2})(?:\.(\d{1,3}))?)?$/;

function pad(value: number, width = 2): string {
  return String(value).padStart(width, '0');
}

/** The local date and time of a stored note date; empty when the text is no date. */
export function localInputFromNoteDate(noteDate: string): string {
  const date = new Date(noteDate);
  if (Number.isNaN(date.getTime())) {
    return '';
  }
  return (
    `${pad(date.getFullYear(), 4)}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}` +
    `T${pad(date.getHours())}:${pad(date.getMinutes())}`
  );
}

/**
 * The UTC RFC 3339 text of a local date and time; null when the value is not
 * a complete, existing date and time.
 */
export function noteDateFromLocalInput(value: string): string | null {
  const match = LOCAL_INPUT.exec(value);
  if (match === null) {
    return null;
  }
  const [year, month, day, hours, minutes, seconds] = match.slice(1, 7).map((part) => Number(part ?? 0));
  const millis = Number((match[7] ?? '').padEnd(3, '0'));
  const date = new Date(0);
  // setFullYear, because the Date constructor reads years below 100 as 19xx.
  date.setFullYear(year, month - 1, day);
  date.setHours(hours, minutes, seconds, millis);
  if (date.getMonth() !== month - 1 || date.getDate() !== day || hours > 23 || minutes > 59 || seconds > 59) {
    return null;
  }
  return date.toISOString().replace('.000Z', 'Z');
}

// One formatter per language: the list formats a date for every row it renders.
const formatters = new Map<string, Intl.DateTimeFormat>();

function noteDateFormatter(bcp47: string): Intl.DateTimeFormat {
  let formatter = formatters.get(bcp47);
  if (formatter === undefined) {
    formatter = new Intl.DateTimeFormat(bcp47, { dateStyle: 'medium', timeStyle: 'short' });
    formatters.set(bcp47, formatter);
  }
  return formatter;
}

/** The note date as the list and the read view show it, in the interface language. */
export function formatNoteDate(noteDate: string, bcp47: string): string {
  const date = new Date(noteDate);
  if (Number.isNaN(date.getTime())) {
    return noteDate;
  }
  return noteDateFormatter(bcp47).format(date);
}
