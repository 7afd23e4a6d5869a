import type { Catalog } from './en';

export const fr: Catalog = {
  'export.menu': 'Exporter',
  'export.txt': 'Texte brut (.txt)',
  'export.md': 'Markdown (.md)',
  'export.html': 'HTML (.html)',
  'export.pdf': 'PDF (.pdf)',
  'export.failed': 'Impossible d’exporter la note.',
  'note.empty': 'Note vide',
  'note.displayError': 'Impossible d’afficher cette note.',
  'image.loading': 'Chargement de l’image…',
  'image.altDefault': 'Image de la note',
  'image.loadFailed': 'Impossible de charger l’image',
  'save.failedMessage': 'Impossible d’enregistrer vos modifications.',
};
