import { useState, type CSSProperties } from 'react';
import { ArrowLeftOutlined } from '@ant-design/icons';
import { useBeautyColors } from './themeStore';

export interface BackButtonProps {
  onClick?: () => void;
  label?: string;
  variant?: 'default' | 'mobile' | 'iconOnly';
  disabled?: boolean;
  style?: CSSProperties;
}

/** The back link of detail views, wizards and phone pages; it navigates nowhere itself. */
export function BackButton({ onClick, label = '返回', variant = 'default', disabled = false, style }: BackButtonProps) {
  const colors = useBeautyColors();
  const [hover, setHover] = useState(false);
  const resting = colors.isDark ? 'rgba(255,255,255,0.06)' : '#F5F5F5';
  const hovered = colors.isDark ? 'rgba(255,255,255,0.1)' : '#EBEBEB';
  const hoverable = variant !== 'mobile' && !disabled;
  const background = hoverable && hover ? hovered : resting;

  let base: CSSProperties;
  if (variant === 'mobile') {
    base = { display: 'inline-flex', alignItems: 'center', gap: 4, color: '#fff', fontSize: 18, background: 'none', border: 'none', padding: 0, cursor: 'pointer' };
  } else if (variant === 'iconOnly') {
    base = {
      display: 'inline-flex',
      alignItems: 'center',
      justifyContent: 'center',
      width: 28,
      height: 28,
      borderRadius: 8,
      color: colors.secondaryText,
      background,
      border: 'none',
      cursor: 'pointer',
      transition: 'all 0.2s',
    };
  } else {
    base = {
      display: 'inline-flex',
      alignItems: 'center',
      gap: 6,
      padding: '6px 14px',
      borderRadius: 10,
      fontSize: 13,
      color: colors.secondaryText,
      background,
      border: 'none',
      cursor: 'pointer',
      transition: 'all 0.2s',
    };
  }
  const disabledStyle: CSSProperties = disabled ? { opacity: 0.4, cursor: 'not-allowed' } : {};

  return (
    <button
      type="button"
      className={`back-button back-button-${variant}`}
      aria-disabled={disabled}
      style={{ ...base, ...disabledStyle, ...style }}
      onMouseEnter={() => hoverable && setHover(true)}
      onMouseLeave={() => setHover(false)}
      onClick={() => {
        if (!disabled) onClick?.();
      }}
    >
      <ArrowLeftOutlined style={variant === 'mobile' ? undefined : { fontSize: 14 }} />
      {variant === 'default' && <span>{label}</span>}
      {variant === 'mobile' && <span style={{ fontSize: 14 }}>{label}</span>}
    </button>
  );
}
