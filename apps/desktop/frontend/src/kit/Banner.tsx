import { X } from 'lucide-react';
import type { ReactNode } from 'react';
import { IconButton } from './Button';

export interface BannerProps {
  tone?: 'error' | 'info';
  // Label of the dismiss button; without onDismiss the banner cannot be closed.
  dismissLabel?: string;
  onDismiss?: () => void;
  children: ReactNode;
}

export function Banner({ tone = 'error', dismissLabel = 'Dismiss', onDismiss, children }: BannerProps) {
  return (
    <div className={`quillmere-banner quillmere-banner-${tone}`} role={tone === 'error' ? 'alert' : 'status'}>
      <div className="quillmere-banner-text">{children}</div>
      {onDismiss && (
        <IconButton label={dismissLabel} size="sm" icon={<X size={14} aria-hidden />} onClick={onDismiss} />
      )}
    </div>
  );
}
