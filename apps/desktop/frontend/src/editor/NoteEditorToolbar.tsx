import { useLexicalComposerContext } from '@lexical/react/LexicalComposerContext';
import { INSERT_HORIZONTAL_RULE_COMMAND } from '@lexical/react/LexicalHorizontalRuleNode';
import {
  $getNodeByKey,
  $getSelection,
  $isRangeSelection,
  $setSelection,
  FORMAT_TEXT_COMMAND,
  type LexicalEditor,
  type RangeSelection,
} from 'lexical';
import {
  Ban,
  Bold,
  Code,
  Heading,
  Highlighter,
  ImagePlus,
  Italic,
  Link,
  List,
  ListOrdered,
  ListTodo,
  Quote,
  SeparatorHorizontal,
  SquareCode,
  Strikethrough,
  Underline,
} from 'lucide-react';
import { useEffect, useRef, type ChangeEvent, type ReactNode } from 'react';
import { useI18n } from '../context/LocaleProvider';
import type { MessageKey } from '../i18n/translate';
import { DropdownMenu, DropdownMenuItem } from '../kit/DropdownMenu';
import { Toolbar, ToolbarButton, ToolbarSeparator } from '../kit/Toolbar';
import { $highlightSelectedParagraphs, $setSelectedBlockType, type BlockType } from './blockFormat';
import { $picturePlace, insertImageFromBytes, type PicturePlace } from './insertImage';
import { $applyLink, LinkPopover } from './LinkPopover';
import { useHighlightPalette } from './useHighlightPalette';
import { TEXT_FORMATS, useToolbarState } from './useToolbarState';

const ICON = 16;

const FORMAT_BUTTONS: Record<(typeof TEXT_FORMATS)[number], { label: MessageKey; icon: ReactNode }> = {
  bold: { label: 'editor.bold', icon: <Bold size={ICON} aria-hidden /> },
  italic: { label: 'editor.italic', icon: <Italic size={ICON} aria-hidden /> },
  underline: { label: 'editor.underline', icon: <Underline size={ICON} aria-hidden /> },
  strikethrough: { label: 'editor.strikethrough', icon: <Strikethrough size={ICON} aria-hidden /> },
  code: { label: 'editor.inlineCode', icon: <Code size={ICON} aria-hidden /> },
};

const BLOCK_BUTTONS: ReadonlyArray<{ type: BlockType; label: MessageKey; icon: ReactNode }> = [
  { type: 'bullet', label: 'editor.bulletList', icon: <List size={ICON} aria-hidden /> },
  { type: 'number', label: 'editor.numberedList', icon: <ListOrdered size={ICON} aria-hidden /> },
  { type: 'task', label: 'editor.taskList', icon: <ListTodo size={ICON} aria-hidden /> },
  { type: 'quote', label: 'editor.quote', icon: <Quote size={ICON} aria-hidden /> },
  { type: 'code', label: 'editor.codeBlock', icon: <SquareCode size={ICON} aria-hidden /> },
];

const TEXT_STYLES: ReadonlyArray<{ type: BlockType; label: MessageKey }> = [
  { type: 'paragraph', label: 'editor.paragraph' },
  { type: 'h1', label: 'editor.heading1' },
  { type: 'h2', label: 'editor.heading2' },
  { type: 'h3', label: 'editor.heading3' },
];

// Keeps the buttons from taking the focus, so the editor's selection stays put.
const keepEditorFocus = (event: { preventDefault: () => void }) => event.preventDefault();

/**
 * Runs a change against the editor's last range selection: opening a menu or
 * the link field moves the focus out of the text, and the action must still
 * apply where the caret was. `run(() => {})` only gives the text its focus
 * and selection back; `place()` is where a chosen picture goes.
 */
function useSelectionKeeper(editor: LexicalEditor) {
  const last = useRef<RangeSelection | null>(null);
  useEffect(
    () =>
      editor.registerUpdateListener(({ editorState }) => {
        const selection = editorState.read($getSelection);
        if ($isRangeSelection(selection)) {
          last.current = selection.clone();
        }
      }),
    [editor],
  );
  const run = (action: () => void) => {
    editor.update(() => {
      const saved = last.current;
      if (!$isRangeSelection($getSelection()) && saved !== null) {
        const attached = [saved.anchor.key, saved.focus.key].every((key) => $getNodeByKey(key)?.isAttached());
        if (attached) {
          $setSelection(saved.clone());
        }
      }
      action();
    });
    editor.focus();
    // The selection alone does not take the focus back from every element.
    editor.getRootElement()?.focus({ preventScroll: true });
  };
  // Where the caret is, or was before the focus left the text.
  const place = (): PicturePlace =>
    editor.getEditorState().read(() => {
      const saved = last.current;
      const current = $picturePlace();
      if (current !== null || saved === null || !$getNodeByKey(saved.focus.key)?.isAttached()) {
        return current;
      }
      const { key, offset, type } = saved.focus;
      return { key, offset, type };
    });
  return { run, place };
}

export function NoteEditorToolbar({ noteId, onPictureError }: { noteId: string; onPictureError: () => void }) {
  const [editor] = useLexicalComposerContext();
  const { t } = useI18n();
  const state = useToolbarState(editor);
  const palette = useHighlightPalette();
  const { run, place } = useSelectionKeeper(editor);
  const fileInput = useRef<HTMLInputElement>(null);

  const choosePicture = async (event: ChangeEvent<HTMLInputElement>) => {
    const input = event.currentTarget;
    const file = input.files?.[0];
    input.value = '';
    if (!file) {
      return;
    }
    const at = place();
    try {
      const bytes = new Uint8Array(await file.arrayBuffer());
      await insertImageFromBytes(editor, noteId, bytes, file.type || 'application/octet-stream', at);
    } catch (error) {
      console.error('insert image failed', error);
      onPictureError();
    }
  };

  return (
    <Toolbar label={t('editor.toolbar')}>
      <DropdownMenu
        align="start"
        trigger={<ToolbarButton label={t('editor.textStyle')} icon={<Heading size={ICON} aria-hidden />} />}
      >
        {TEXT_STYLES.map(({ type, label }) => (
          <DropdownMenuItem key={type} id={`text-style-${type}`} onSelect={() => run(() => $setSelectedBlockType(type))}>
            {t(label)}
          </DropdownMenuItem>
        ))}
      </DropdownMenu>
      <ToolbarSeparator />
      {TEXT_FORMATS.map((format) => (
        <ToolbarButton
          key={format}
          label={t(FORMAT_BUTTONS[format].label)}
          icon={FORMAT_BUTTONS[format].icon}
          aria-pressed={state.formats.has(format)}
          onMouseDown={keepEditorFocus}
          onClick={() => editor.dispatchCommand(FORMAT_TEXT_COMMAND, format)}
        />
      ))}
      <ToolbarSeparator />
      {BLOCK_BUTTONS.map(({ type, label, icon }) => (
        <ToolbarButton
          key={type}
          label={t(label)}
          icon={icon}
          aria-pressed={state.blockType === type}
          onMouseDown={keepEditorFocus}
          onClick={() => run(() => $setSelectedBlockType(type))}
        />
      ))}
      <ToolbarButton
        label={t('editor.rule')}
        icon={<SeparatorHorizontal size={ICON} aria-hidden />}
        onMouseDown={keepEditorFocus}
        onClick={() => run(() => editor.dispatchCommand(INSERT_HORIZONTAL_RULE_COMMAND, undefined))}
      />
      <ToolbarSeparator />
      <LinkPopover
        icon={<Link size={ICON} aria-hidden />}
        current={state.linkUrl}
        onApply={(url) => run(() => $applyLink(url))}
        onClose={() => run(() => {})}
      />
      <ToolbarButton
        label={t('editor.picture')}
        icon={<ImagePlus size={ICON} aria-hidden />}
        onMouseDown={keepEditorFocus}
        onClick={() => fileInput.current?.click()}
      />
      <input ref={fileInput} type="file" accept="image/*" hidden onChange={choosePicture} data-testid="picture-input" />
      <DropdownMenu
        align="start"
        trigger={<ToolbarButton label={t('editor.highlight')} icon={<Highlighter size={ICON} aria-hidden />} />}
      >
        {palette.map((color) => (
          <DropdownMenuItem
            key={color.id}
            id={`highlight-${color.id}`}
            onSelect={() =>
              run(() => $highlightSelectedParagraphs({ backgroundColor: color.backgroundColor, color: color.color }))
            }
          >
            <span className="quillmere-swatch" style={{ backgroundColor: color.backgroundColor, borderColor: color.color }} />
            {color.name}
          </DropdownMenuItem>
        ))}
        <DropdownMenuItem id="highlight-none" onSelect={() => run(() => $highlightSelectedParagraphs(null))}>
          <Ban size={ICON} aria-hidden />
          {t('editor.highlightNone')}
        </DropdownMenuItem>
      </DropdownMenu>
    </Toolbar>
  );
}
