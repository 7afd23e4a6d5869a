import { $generateDOMFromNodes } from '@lexical/html';
import { $createParagraphNode, $getRoot, $isElementNode, type LexicalEditor, type LexicalNode } from 'lexical';
import { $loadBody } from '../editor/loadBody';
import { withImageUrlResolver } from '../nodes/imageUrlResolver';
import { $isNoteImageNode } from '../nodes/NoteImageNode';
import { createExportEditor } from './exportEditor';
import { extractPlainText } from './plainText';
import { sanitizeStyleAttributes } from './safeStyle';

/** The note as the HTML document needs it. */
export interface ExportNoteRecord {
  id: string;
  title: string;
  /** A note body document, or the empty text. */
  body: string;
  /** RFC 3339 text as stored; shown unformatted. */
  noteDate: string;
  participants: string[];
}

/** Asset id to data URL. */
export type ImageMap = ReadonlyMap<string, string>;

export type FetchImage = (noteId: string, assetId: string) => Promise<string>;

export function escapeHtml(text: string): string {
  return text.replaceAll('&', '&amp;').replaceAll('<', '&lt;').replaceAll('>', '&gt;').replaceAll('"', '&quot;');
}

/** The same rule as the backend's export title, so document and file name agree. */
export function exportDocumentTitle(note: ExportNoteRecord): string {
  const title = note.title.trim();
  if (title !== '') {
    return title;
  }
  const firstLine = extractPlainText(note.body).trim().split('\n', 1)[0].trim();
  return firstLine !== '' ? firstLine : 'note';
}

/**
 * An export editor holding the body, read as the note views read it. Throws
 * what the JSON parser or the editor library throws for a body they cannot read.
 */
function editorWithBody(body: string): LexicalEditor {
  const editor = createExportEditor();
  editor.update(
    () => {
      $loadBody(body);
      // A root without children renders as one empty paragraph, as in the views.
      const root = $getRoot();
      if (root.isEmpty()) {
        root.append($createParagraphNode());
      }
    },
    { discrete: true },
  );
  return editor;
}

/** Asset ids of the document's pictures, each once, in document order. Runs inside a read. */
export function collectImageAssetIds(): string[] {
  const ids = new Set<string>();
  const visit = (node: LexicalNode) => {
    if ($isNoteImageNode(node)) {
      ids.add(node.getAssetId());
    } else if ($isElementNode(node)) {
      node.getChildren().forEach(visit);
    }
  };
  visit($getRoot());
  return [...ids];
}

/** Fetches all pictures at once; one that fails or comes back blank is left out. */
export async function fetchImageDataUrls(noteId: string, assetIds: string[], fetchImage: FetchImage): Promise<ImageMap> {
  const results = await Promise.allSettled(assetIds.map((assetId) => fetchImage(noteId, assetId)));
  const images = new Map<string, string>();
  results.forEach((result, index) => {
    if (result.status === 'fulfilled' && typeof result.value === 'string' && result.value.trim() !== '') {
      images.set(assetIds[index], result.value);
    }
  });
  return images;
}

/**
 * The body's HTML as the editor library exports it, its style attributes
 * rid of what could load a resource: a stored body may come from outside
 * the editor, and the document is opened or printed as it is.
 */
function renderBodyHtml(editor: LexicalEditor, images: ImageMap): string {
  return editor.read(() =>
    withImageUrlResolver(
      (assetId) => images.get(assetId),
      () => {
        const container = $generateDOMFromNodes(document.createElement('div'), null, editor);
        sanitizeStyleAttributes(container);
        return container.innerHTML;
      },
    ),
  );
}

const style = `body { font-family: system-ui, sans-serif; line-height: 1.5; max-width: 720px; margin: 2rem auto; padding: 0 1rem; color: #111; }
h1 { font-size: 1.75rem; margin-bottom: 0.5rem; }
.meta { color: #555; font-size: 0.95rem; margin: 0.25rem 0; }
p { margin: 0.65em 0; }
img { max-width: 100%; height: auto; border-radius: 6px; display: block; margin: 0.75em 0; }
blockquote { border-left: 3px solid #ccc; margin-left: 0; padding-left: 1rem; color: #333; }
pre { background: #f4f4f5; padding: 0.75rem 1rem; border-radius: 6px; overflow-x: auto; }
code { background: #f4f4f5; padding: 0.1rem 0.25rem; border-radius: 4px; }
hr { border: none; border-top: 1px solid #ddd; margin: 1.5rem 0; }
table { border-collapse: collapse; width: 100%; margin: 0.75em 0; }
th, td { border: 1px solid #ddd; padding: 0.35rem 0.5rem; text-align: left; }`;

function metaPart(note: ExportNoteRecord): string {
  let meta = '';
  const date = note.noteDate.trim();
  if (date !== '') {
    meta += `<p class="meta"><strong>Date:</strong> ${escapeHtml(date)}</p>`;
  }
  if (note.participants.length > 0) {
    meta += `<p class="meta"><strong>Participants:</strong> ${escapeHtml(note.participants.join(', '))}</p>`;
  }
  return meta;
}

/**
 * One self-contained HTML document of the note, pictures included as data
 * URLs. Rejects when the body cannot be read by the editor.
 */
export async function buildNoteHtmlDocument(note: ExportNoteRecord, fetchImage: FetchImage): Promise<string> {
  // A blank body renders as nothing; any other is loaded once, for its
  // pictures first and then for its HTML with their data URLs at hand.
  const trimmed = note.body.trim();
  const editor = trimmed === '' ? null : editorWithBody(trimmed);
  const assetIds = editor === null ? [] : editor.read(collectImageAssetIds);
  const images = await fetchImageDataUrls(note.id, assetIds, fetchImage);
  const bodyPart = editor === null ? '' : renderBodyHtml(editor, images);
  const title = escapeHtml(exportDocumentTitle(note));
  const lines = [
    '<!DOCTYPE html>',
    '<html lang="en">',
    '<head>',
    '<meta charset="utf-8"/>',
    `<title>${title}</title>`,
    '<style>',
    style,
    '</style>',
    '</head>',
    '<body>',
    `<h1>${title}</h1>`,
    metaPart(note),
    bodyPart,
    '</body>',
    '</html>',
  ];
  return lines.map((line) => `${line}\n`).join('');
}
