import type { CSSProperties } from 'react';
import type { BeautyColors } from '@/shell/themes';

/** The white card every block of the phone cashier sits in. */
export const cardStyle = (colors: BeautyColors): CSSProperties => ({ background: colors.cardBg, borderRadius: 12, padding: 14, marginBottom: 12, boxShadow: colors.shadowCard });
