// The frame and card styles every module of the AI workbench shares.
import type { CSSProperties } from 'react';
import type { BeautyColors } from '@/shell/themes';

export const moduleFrameStyle: CSSProperties = {
  height: '100%',
  overflow: 'hidden',
  padding: '14px 18px',
  maxWidth: 1400,
  margin: '0 auto',
  display: 'flex',
  flexDirection: 'column',
  gap: 10,
};

export function cardStyle(colors: BeautyColors): CSSProperties {
  return {
    padding: 14,
    borderRadius: 14,
    background: colors.surface,
    border: `1px solid ${colors.cardBorder}`,
    boxShadow: '0 1px 3px rgba(0,0,0,0.04)',
  };
}

export function iconBoxStyle(background: string): CSSProperties {
  return { width: 38, height: 38, borderRadius: 12, background, display: 'flex', alignItems: 'center', justifyContent: 'center' };
}

/** Untrusted AI text shown as text, its line breaks kept. */
export const preWrap: CSSProperties = { whiteSpace: 'pre-wrap', wordBreak: 'break-word' };
