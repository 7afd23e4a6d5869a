export const en = {
  'export.menu': 'Export',
  'export.txt': 'Plain text (.txt)',
  'export.md': 'Markdown (.md)',
  'export.html': 'HTML (.html)',
  'export.pdf': 'PDF (.pdf)',
  'export.failed': 'Could not export the note.',
  'note.empty': 'Empty note',
  'note.displayError': 'This note could not be displayed.',
  'image.loading': 'Loading image…',
  'image.altDefault': 'Note image',
  'image.loadFailed': 'Image could not be loaded',
  'save.failedMessage': 'Your changes could not be saved.',
};

export type MessageKey = keyof typeof en;
export type Catalog = Record<MessageKey, string>;
