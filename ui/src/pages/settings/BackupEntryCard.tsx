import type { KeyboardEvent, ReactNode } from 'react';
import { Card } from 'antd';
import { useBeautyColors } from '@/shell/themeStore';

interface EntryCardProps {
  title: string;
  line: string;
  icon: ReactNode;
  tag?: ReactNode;
  disabled?: boolean;
  onActivate: () => void;
}

/** One of the three entry cards: a button by click, Enter or Space. */
export function EntryCard({ title, line, icon, tag, disabled, onActivate }: EntryCardProps) {
  const colors = useBeautyColors();
  const onKeyDown = (e: KeyboardEvent) => {
    if (e.key === 'Enter' || e.key === ' ') {
      e.preventDefault();
      onActivate();
    }
  };
  return (
    <Card
      hoverable={!disabled}
      role="button"
      tabIndex={0}
      aria-label={title}
      aria-disabled={disabled || undefined}
      onClick={onActivate}
      onKeyDown={onKeyDown}
      style={{ position: 'relative', textAlign: 'center', opacity: disabled ? 0.55 : 1, cursor: disabled ? 'not-allowed' : 'pointer' }}
    >
      {tag && <div style={{ position: 'absolute', top: 10, right: 10 }}>{tag}</div>}
      <div style={{ fontSize: 30, marginBottom: 8 }}>{icon}</div>
      <div style={{ fontWeight: 600, color: colors.darkText }}>{title}</div>
      <div style={{ fontSize: 13, color: colors.secondaryText, marginTop: 4 }}>{line}</div>
    </Card>
  );
}

