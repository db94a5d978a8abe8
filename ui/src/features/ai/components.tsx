// The pieces every module of the AI workbench shows: the empty and waiting states, headings,
// the editable text, the buttons under a result, tiles and the counter under a text.
import { useState, type CSSProperties, type ReactNode } from 'react';
import { App as KitApp, Button, Input, Tooltip } from 'antd';
import { CheckCircleOutlined, CopyOutlined, RedoOutlined, StarFilled, StarOutlined } from '@ant-design/icons';
import { useBeautyColors } from '@/shell/themeStore';
import { charLength } from './cards';
import { cardStyle, iconBoxStyle, preWrap } from './styles';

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

/** A text block that, given an onChange, turns into a text area with 取消 and 保存. */
export function EditableText({ value, onChange, placeholder, minHeight = 120 }: { value: string; onChange?: (v: string) => void; placeholder?: string; minHeight?: number }) {
  const colors = useBeautyColors();
  const [editing, setEditing] = useState(false);
  const [draft, setDraft] = useState(value);
  const [hover, setHover] = useState(false);
  if (editing)
    return (
      <div className="ai-editable-text editing">
        <Input.TextArea className="ai-editable-input" value={draft} autoSize={{ minRows: 4, maxRows: 12 }} style={{ borderRadius: 10 }} onChange={(e) => setDraft(e.target.value)} />
        <div style={{ display: 'flex', justifyContent: 'flex-end', gap: 8, marginTop: 8 }}>
          <Button
            className="ai-editable-cancel"
            style={{ background: 'transparent' }}
            onClick={() => {
              setDraft(value);
              setEditing(false);
            }}
          >
            取消
          </Button>
          <Button
            className="ai-editable-save"
            style={{ color: '#fff', background: colors.gradientPrimary, border: 'none' }}
            onClick={() => {
              onChange?.(draft);
              setEditing(false);
            }}
          >
            保存
          </Button>
        </div>
      </div>
    );
  return (
    <div
      className="ai-editable-text"
      onClick={() => {
        if (!onChange) return;
        setDraft(value);
        setEditing(true);
      }}
      onMouseEnter={() => setHover(true)}
      onMouseLeave={() => setHover(false)}
      style={{
        fontSize: 17,
        lineHeight: 1.6,
        ...preWrap,
        padding: 10,
        borderRadius: 12,
        minHeight,
        background: colors.isDark ? 'rgba(255,255,255,0.04)' : '#FAFAFA',
        cursor: onChange ? 'text' : undefined,
        border: onChange ? `1px ${hover ? 'dashed' : 'solid'} ${hover ? colors.cardBorder : 'transparent'}` : 'none',
      }}
    >
      {value || placeholder || '暂无内容'}
    </div>
  );
}

/** The small buttons under a result; each only when its handler is given. */
export function ResultActions({ onCopy, onRegenerate, onFavorite, isFavorited, extra }: { onCopy?: () => void; onRegenerate?: () => void; onFavorite?: () => void; isFavorited?: boolean; extra?: ReactNode }) {
  return (
    <div className="ai-result-actions" style={{ display: 'flex', flexWrap: 'wrap', gap: 8, marginTop: 8 }}>
      {onCopy && (
        <Tooltip title="复制">
          <Button className="ai-result-copy" size="small" icon={<CopyOutlined />} onClick={onCopy}>
            {' 复制'}
          </Button>
        </Tooltip>
      )}
      {onRegenerate && (
        <Tooltip title="重新生成">
          <Button className="ai-result-regenerate" size="small" icon={<RedoOutlined />} onClick={onRegenerate}>
            {' 重新生成'}
          </Button>
        </Tooltip>
      )}
      {onFavorite && (
        <Tooltip title={isFavorited ? '取消收藏' : '收藏'}>
          <Button
            className="ai-result-favorite"
            size="small"
            icon={isFavorited ? <StarFilled style={{ color: '#FAAD14' }} /> : <StarOutlined />}
            style={isFavorited ? { color: '#FAAD14', background: 'rgba(250,173,20,0.1)' } : undefined}
            onClick={onFavorite}
          >
            {isFavorited ? '已收藏' : '收藏'}
          </Button>
        </Tooltip>
      )}
      {extra}
    </div>
  );
}

/** 有用 / 待改进 under an AI text; the choice stays marked. */
export function FeedbackButtons({ onFeedback }: { onFeedback?: (useful: boolean) => void }) {
  const { message } = KitApp.useApp();
  const [chosen, setChosen] = useState<boolean | null>(null);
  if (!onFeedback) return null;
  const pick = (useful: boolean) => {
    setChosen(useful);
    onFeedback(useful);
    if (useful) message.success('感谢反馈！');
    else message.info('已记录，会持续改进');
  };
  return (
    <div className="ai-feedback" style={{ display: 'flex', gap: 8, marginTop: 8 }}>
      <Button size="small" icon={<CheckCircleOutlined />} onClick={() => pick(true)} style={chosen === true ? { color: '#52C41A', background: 'rgba(82,196,26,0.1)', borderColor: 'transparent' } : undefined}>
        {' 有用'}
      </Button>
      <Button size="small" onClick={() => pick(false)} style={chosen === false ? { color: '#FF4D4F', background: 'rgba(255,77,79,0.1)', borderColor: 'transparent' } : undefined}>
        ✗ 待改进
      </Button>
    </div>
  );
}

/** A bold heading over a result, its icon before it. */
export function SectionTitle({ icon, children }: { icon?: ReactNode; children: ReactNode }) {
  const colors = useBeautyColors();
  return (
    <div className="ai-section-title" style={{ fontSize: 17, fontWeight: 700, color: colors.darkText, marginBottom: 12, display: 'flex', alignItems: 'center', gap: 6 }}>
      {icon}
      {children}
    </div>
  );
}

/** A figure on a card: icon and label, the value large, an optional sub line. */
export function StatTile({ label, value, icon, color, sub }: { label: ReactNode; value: ReactNode; icon?: ReactNode; color?: string; sub?: ReactNode }) {
  const colors = useBeautyColors();
  return (
    <div className="ai-stat-tile" style={{ ...cardStyle(colors), padding: 12, position: 'relative', overflow: 'hidden' }}>
      {color && <div style={{ position: 'absolute', top: -10, right: -10, width: 50, height: 50, borderRadius: '50%', background: color, opacity: 0.12 }} />}
      <div style={{ display: 'flex', alignItems: 'center', gap: 6 }}>
        {icon !== undefined && <span style={{ fontSize: 18, color: color ?? colors.roseGold }}>{icon}</span>}
        <span className="ai-stat-label" style={{ fontSize: 16, color: colors.secondaryText }}>
          {label}
        </span>
      </div>
      <div className="ai-stat-value" style={{ fontSize: 26, fontWeight: 700, color: color ?? colors.darkText }}>
        {value}
      </div>
      {sub !== undefined && <div style={{ fontSize: 15 }}>{sub}</div>}
    </div>
  );
}

/** The counter under a text: "{label}：{n} 字 / {max}", red once the text is longer than max. */
export function CharCount({ text, max, label }: { text: string; max?: number; label?: string }) {
  const colors = useBeautyColors();
  const n = charLength(text);
  const over = max !== undefined && n > max;
  return (
    <div className="ai-char-count" data-over={over ? 'true' : 'false'} style={{ textAlign: 'right', fontSize: 15, color: over ? '#FF4D4F' : colors.secondaryText }}>
      {`${label ? `${label}：` : ''}${n} 字${max !== undefined ? ` / ${max}` : ''}`}
    </div>
  );
}
