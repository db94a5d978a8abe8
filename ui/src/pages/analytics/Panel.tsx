// A reports panel: the accent bar, the title with its note and extra, then the content.
import type { ReactNode } from 'react';
import { useBeautyColors } from '@/shell/themeStore';

export function Panel({ title, note, extra, children, className }: { title: ReactNode; note?: ReactNode; extra?: ReactNode; children: ReactNode; className?: string }) {
  const c = useBeautyColors();
  return (
    <div className={`glass-card report-card ${className ?? ''}`} style={{ padding: 20, height: '100%' }}>
      <div style={{ display: 'flex', alignItems: 'center', marginBottom: 16, gap: 8 }}>
        <span style={{ width: 4, height: 20, borderRadius: 2, background: c.gradientPrimary }} />
        <span className="report-card-title" style={{ fontSize: 16, fontWeight: 600, color: c.darkText }}>{title}</span>
        {note !== undefined && <span className="report-card-note" style={{ fontSize: 12, color: c.secondaryText }}>{note}</span>}
        <span style={{ marginLeft: 'auto' }}>{extra}</span>
      </div>
      {children}
    </div>
  );
}
