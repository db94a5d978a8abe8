// The thirteen hour rows of the day and week views, one pixel a minute, with the half hours dashed.
import type { ReactNode } from 'react';
import { useBeautyColors } from '@/shell/themeStore';
import { HOUR_HEIGHT, HOUR_LABELS } from './grid';

/** The time column on the left of the grid. */
export function TimeColumn() {
  const colors = useBeautyColors();
  return (
    <div style={{ width: 70, flex: '0 0 70px' }}>
      {HOUR_LABELS.map((h) => (
        <div key={h} style={{ height: HOUR_HEIGHT, fontSize: 12, color: colors.secondaryText, textAlign: 'right', paddingRight: 8, borderTop: `1px solid ${colors.borderColor}` }}>
          {h}
        </div>
      ))}
    </div>
  );
}

interface ColumnProps {
  /** A click on an empty hour row, with the row's hour as "HH:00"; none when rows are not clickable. */
  onHour?: (hour: string) => void;
  tint?: string;
  children?: ReactNode;
  testId?: string;
}

/** One column of hour rows holding absolutely placed blocks. */
export function HourColumn({ onHour, tint, children, testId }: ColumnProps) {
  const colors = useBeautyColors();
  return (
    <div className="appointment-column" data-testid={testId} style={{ position: 'relative', flex: 1, minWidth: 0, background: tint, borderLeft: `1px solid ${colors.borderColor}` }}>
      {HOUR_LABELS.map((h) => (
        <div
          key={h}
          className="appointment-hour"
          data-hour={h}
          onClick={onHour ? () => onHour(h) : undefined}
          style={{ height: HOUR_HEIGHT, borderTop: `1px solid ${colors.borderColor}`, cursor: onHour ? 'pointer' : undefined, position: 'relative' }}
        >
          <div style={{ position: 'absolute', top: HOUR_HEIGHT / 2, left: 0, right: 0, borderTop: `1px dashed ${colors.borderColor}` }} />
        </div>
      ))}
      {children}
    </div>
  );
}
