import { RowsParser, type Rows } from '../bridge/answers';
import type { ListItem } from '../bridge/bindingModels';

/** The rows as the page reads them from a list's answer. */
export function listRows(items: ListItem[]): Rows<ListItem> {
  const parser = new RowsParser<ListItem>();
  parser.add(JSON.stringify(items));
  return parser.finish();
}

/** The ids of the rows, in order. */
export function rowIds(rows: Rows<{ id: string }>): string[] {
  return Array.from({ length: rows.length }, (_, i) => rows.idAt(i));
}
