import { Download } from 'lucide-react';
import { useRef, useState } from 'react';
import { ExportNote, GetNote, GetNoteImageDataURL, SaveNoteExport } from '../bridge/appBridge';
import { useI18n } from '../context/LocaleProvider';
import type { MessageKey } from '../i18n/translate';
import { IconButton } from '../kit/Button';
import { DropdownMenu, DropdownMenuItem } from '../kit/DropdownMenu';
import { buildNoteHtmlDocument } from './noteHtmlDocument';

export type ExportFormat = 'txt' | 'md' | 'html' | 'pdf';

const entries: ReadonlyArray<{ id: string; label: MessageKey; format: ExportFormat }> = [
  { id: 'export-txt', label: 'export.txt', format: 'txt' },
  { id: 'export-md', label: 'export.md', format: 'md' },
  { id: 'export-html', label: 'export.html', format: 'html' },
  { id: 'export-pdf', label: 'export.pdf', format: 'pdf' },
];

async function exportNote(noteId: string, format: ExportFormat): Promise<void> {
  if (format === 'txt' || format === 'md') {
    // The backend renders these from the stored body.
    await ExportNote(noteId, format);
    return;
  }
  const note = await GetNote(noteId);
  const html = await buildNoteHtmlDocument(note, GetNoteImageDataURL);
  await SaveNoteExport(noteId, format, html);
}

export interface ExportMenuProps {
  noteId: string;
  isDisabled?: boolean;
  /** Awaited before anything is exported; a rejection fails the export. */
  onBeforeExport?: () => Promise<void>;
  /** Receives the text of a failed export. */
  onExportError?: (message: string) => void;
}

/** The export control of the note views: one entry per format. */
export function ExportMenu({ noteId, isDisabled = false, onBeforeExport, onExportError }: ExportMenuProps) {
  const { t } = useI18n();
  const [busy, setBusy] = useState(false);
  // The state lags a render behind; a second click in between must see the first.
  const running = useRef(false);

  const run = async (format: ExportFormat) => {
    if (running.current) {
      return;
    }
    running.current = true;
    setBusy(true);
    try {
      await onBeforeExport?.();
      await exportNote(noteId, format);
    } catch (error) {
      console.error('export note failed', error);
      onExportError?.(error instanceof Error ? error.message : t('export.failed'));
    } finally {
      running.current = false;
      setBusy(false);
    }
  };

  return (
    <DropdownMenu
      trigger={
        <IconButton
          label={t('export.menu')}
          icon={<Download size={16} aria-hidden />}
          variant="ghost"
          size="sm"
          disabled={isDisabled || busy}
        />
      }
    >
      {entries.map(({ id, label, format }) => (
        <DropdownMenuItem key={id} id={id} onSelect={() => void run(format)}>
          {t(label)}
        </DropdownMenuItem>
      ))}
    </DropdownMenu>
  );
}
