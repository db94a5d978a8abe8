// The pieces every module of the AI workbench shares: frame and card styles, the empty and
// waiting states, the error text of a failed AI call and copying to the clipboard.
import type { CSSProperties, ReactNode } from 'react';
import { commandErrorText } from '@/shell/reply';
import { useBeautyColors } from '@/shell/themeStore';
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

export function EmptyState({ icon, text, children }: { icon?: ReactNode; text: ReactNode; children?: ReactNode }) {
  const colors = useBeautyColors();
  return (
    <div className="ai-empty-state" style={{ ...cardStyle(colors), padding: '24px 16px', textAlign: 'center', color: colors.secondaryText }}>
      {icon !== undefined && <div style={{ fontSize: 32 }}>{icon}</div>}
      <div style={{ fontSize: 18 }}>{text}</div>
      {children}
    </div>
  );
}

const PULSE = '@keyframes ai-pulse{0%,100%{opacity:1;transform:scale(1)}50%{opacity:.6;transform:scale(.95)}}';

export function AiLoading({ text = 'AI 正在思考...' }: { text?: string }) {
  const colors = useBeautyColors();
  return (
    <div className="ai-loading" style={{ textAlign: 'center', padding: 60 }}>
      <style>{PULSE}</style>
      <div
        style={{
          width: 48,
          height: 48,
          borderRadius: 16,
          background: colors.gradientPrimary,
          margin: '0 auto 12px',
          animation: 'ai-pulse 1.5s ease-in-out infinite',
        }}
      />
      <div style={{ fontSize: 18, color: colors.secondaryText }}>{text}</div>
    </div>
  );
}

/** The error text of a failed AI call on either road; `fallback` only when it has none. */
export function aiErrorText(error: unknown, fallback: string): string {
  const text = error === undefined || error === null ? '' : commandErrorText(error);
  return text === '' ? fallback : text;
}

// Phones open the pages over plain http, where navigator.clipboard is missing: a hidden text
// area and the copy command stand in.
function copyWithTextArea(text: string): boolean {
  if (typeof document === 'undefined') return false;
  const area = document.createElement('textarea');
  area.value = text;
  area.setAttribute('readonly', '');
  area.style.position = 'fixed';
  area.style.opacity = '0';
  area.style.left = '-9999px';
  document.body.appendChild(area);
  area.select();
  let done = false;
  try {
    done = document.execCommand('copy');
  } catch {
    done = false;
  }
  area.remove();
  return done;
}

/** Copies the text; false when neither the clipboard nor the fallback could. */
export async function copyText(text: string): Promise<boolean> {
  const clipboard = typeof navigator === 'undefined' ? undefined : navigator.clipboard;
  if (clipboard && typeof clipboard.writeText === 'function') {
    try {
      await clipboard.writeText(text);
      return true;
    } catch {
      // refused (no focus, no permission): try the fallback
    }
  }
  return copyWithTextArea(text);
}

/** Untrusted AI text shown as text, its line breaks kept. */
export const preWrap: CSSProperties = { whiteSpace: 'pre-wrap', wordBreak: 'break-word' };

/** A module's heading row: icon box, title over subtitle, and the children at the right end. */
export function ModuleHeader({
  icon,
  gradient,
  title,
  subtitle,
  children,
  style,
}: {
  icon: ReactNode;
  gradient: string;
  title: ReactNode;
  subtitle?: ReactNode;
  children?: ReactNode;
  style?: CSSProperties;
}) {
  return (
    <div className="ai-module-header" style={{ display: 'flex', alignItems: 'center', justifyContent: 'space-between', marginBottom: 12, ...style }}>
      <div style={{ display: 'flex', alignItems: 'center', gap: 10 }}>
        <div style={{ ...iconBoxStyle(gradient), color: '#fff', fontSize: 20 }}>{icon}</div>
        <div>
          <div style={{ fontSize: 20, fontWeight: 700 }}>{title}</div>
          <div style={{ fontSize: 15, opacity: 0.6 }}>{subtitle}</div>
        </div>
      </div>
      {children !== undefined && <div style={{ display: 'flex', alignItems: 'center', gap: 8 }}>{children}</div>}
    </div>
  );
}
