import type { ReactNode } from 'react';
import './richText.css';

export function Toolbar({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div className="quillmere-toolbar" role="toolbar" aria-label={label}>
      {children}
    </div>
  );
}

export function ToolbarSeparator() {
  return <span className="quillmere-toolbar-separator" role="separator" aria-orientation="vertical" />;
}
