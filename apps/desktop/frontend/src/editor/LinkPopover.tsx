import { $isLinkNode, $toggleLink } from '@lexical/link';
import { $findMatchingParent } from '@lexical/utils';
import { $createTextNode, $getSelection, $isRangeSelection } from 'lexical';
import { useRef, useState, type FormEvent, type ReactNode } from 'react';
import { useI18n } from '../context/LocaleProvider';
import { Button } from '../kit/Button';
import { Popover } from '../kit/Popover';
import { ToolbarButton } from '../kit/Toolbar';

/**
 * The toolbar's link button and the field that sets, changes or removes the
 * link at the selection. Closed, it hands the keys back to the text: onClose
 * is to put the focus there, with the text's selection.
 */
export function LinkPopover({
  icon,
  current,
  onApply,
  onClose,
}: {
  icon: ReactNode;
  current: string | null;
  onApply: (url: string | null) => void;
  onClose: () => void;
}) {
  const { t } = useI18n();
  const [open, setOpen] = useState(false);
  const [url, setUrl] = useState('');
  const button = useRef<HTMLButtonElement>(null);

  const changeOpen = (next: boolean) => {
    if (next) {
      setUrl(current ?? '');
    }
    setOpen(next);
  };
  const submit = (event: FormEvent) => {
    event.preventDefault();
    setOpen(false);
    onApply(url.trim() === '' ? null : url.trim());
  };

  // Not to the Link button, where the next key would be lost or, with the
  // linked words still selected, type over them; not even when a press on
  // the button closed the field. A press elsewhere that has put the focus
  // somewhere itself keeps it there.
  const returnFocus = (event: Event) => {
    event.preventDefault();
    const focused = document.activeElement;
    if (focused === null || focused === document.body || focused === button.current) {
      onClose();
    }
  };

  return (
    <Popover
      open={open}
      onOpenChange={changeOpen}
      onCloseAutoFocus={returnFocus}
      trigger={<ToolbarButton ref={button} label={t('editor.link')} aria-pressed={current !== null} icon={icon} />}
    >
      {/* Not checked as a URL: an address without a scheme is taken as a web address. */}
      <form className="quillmere-link-form" noValidate onSubmit={submit}>
        <input
          className="quillmere-link-input"
          type="url"
          aria-label={t('editor.linkUrl')}
          placeholder="https://"
          value={url}
          autoFocus
          onChange={(event) => setUrl(event.target.value)}
        />
        <Button type="submit" variant="solid" size="sm">
          {t('editor.linkApply')}
        </Button>
        {current !== null && (
          <Button
            size="sm"
            onClick={() => {
              setOpen(false);
              onApply(null);
            }}
          >
            {t('editor.linkRemove')}
          </Button>
        )}
      </form>
    </Popover>
  );
}

// Addresses typed without a scheme are taken as web addresses.
function withScheme(url: string): string {
  return /^[a-z][a-z0-9+.-]*:/i.test(url) ? url : `https://${url}`;
}

const LINK_ATTRIBUTES = { target: '_blank', rel: 'noopener noreferrer' };

/**
 * Links the selection to the address and puts the caret right after the
 * link, so that typing goes on outside it; unlinks the selection for null.
 */
export function $applyLink(url: string | null): void {
  if (url === null) {
    $toggleLink(null);
    return;
  }
  const href = withScheme(url);
  const selection = $getSelection();
  if (
    $isRangeSelection(selection) &&
    selection.isCollapsed() &&
    $findMatchingParent(selection.anchor.getNode(), $isLinkNode) === null
  ) {
    // Nothing selected: the address itself becomes the linked text.
    const text = $createTextNode(href);
    selection.insertNodes([text]);
    text.select(0, href.length);
  }
  $toggleLink(href, LINK_ATTRIBUTES);
  const linked = $getSelection();
  if ($isRangeSelection(linked)) {
    const end = linked.isBackward() ? linked.anchor : linked.focus;
    const link = $findMatchingParent(end.getNode(), $isLinkNode);
    if ($isLinkNode(link)) {
      link.selectNext(0, 0);
    }
  }
}
