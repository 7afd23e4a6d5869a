import type { Catalog } from './en';

export const hu: Catalog = {
  'export.menu': 'Exportálás',
  'export.txt': 'Egyszerű szöveg (.txt)',
  'export.md': 'Markdown (.md)',
  'export.html': 'HTML (.html)',
  'export.pdf': 'PDF (.pdf)',
  'export.failed': 'A jegyzetet nem sikerült exportálni.',
  'note.empty': 'Üres jegyzet',
  'note.displayError': 'Ezt a jegyzetet nem sikerült megjeleníteni.',
  'image.loading': 'Kép betöltése…',
  'image.altDefault': 'Jegyzetkép',
  'image.loadFailed': 'A képet nem sikerült betölteni',
  'save.failedMessage': 'A módosításokat nem sikerült menteni.',
};
