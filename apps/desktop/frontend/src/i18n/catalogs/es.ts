import type { Catalog } from './en';

export const es: Catalog = {
  'export.menu': 'Exportar',
  'export.txt': 'Texto sin formato (.txt)',
  'export.md': 'Markdown (.md)',
  'export.html': 'HTML (.html)',
  'export.pdf': 'PDF (.pdf)',
  'export.failed': 'No se pudo exportar la nota.',
  'note.empty': 'Nota vacía',
  'note.displayError': 'No se pudo mostrar esta nota.',
  'image.loading': 'Cargando imagen…',
  'image.altDefault': 'Imagen de la nota',
  'image.loadFailed': 'No se pudo cargar la imagen',
  'save.failedMessage': 'No se pudieron guardar los cambios.',
};
