// The pieces every module of the AI workbench shares: frame and card styles, the empty and
// waiting states, headings, tiles, the customer card and counter, the customer pickers' lists,
// the error text of a failed AI call and copying to the clipboard.
import { useState, type CSSProperties, type ReactNode } from 'react';
import { App as KitApp, Button, Input, Tooltip } from 'antd';
import { CheckCircleOutlined, CopyOutlined, RedoOutlined, StarFilled, StarOutlined } from '@ant-design/icons';
import { useNavigate } from 'react-router-dom';
import { sortByUpcomingBirthday } from '@/lib/greeting';
import { memberLevelLabel } from '@/lib/labels';
import { displayPhone } from '@/lib/phone';
import { useAppStore } from '@/shell/appStore';
import { callCommand } from '@/shell/bridge';
import { collectPages, commandErrorText, unwrapData } from '@/shell/reply';
import { useBeautyColors } from '@/shell/themeStore';
import type { BeautyColors } from '@/shell/themes';
import { useCommand, useSave } from '@/shell/useCommand';
import { charLength } from './cards';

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

/** Where the AI switch is: the system tab of the settings. */
export const AI_SWITCH_PATH = '/settings?tab=license';

/** Whether a failed call's text is the notice that AI is switched off. */
export function isAiOffText(text: string): boolean {
  return /AI\s*功能未启用/.test(text);
}

/**
 * The content of a failed AI call's message: the text, and with the notice that AI is off a
 * link to the switch (for those who may not write it, the tab says who can).
 */
export function aiNotice(text: string, open: (path: string) => void): ReactNode {
  if (!isAiOffText(text)) return text;
  return (
    <span className="ai-off-notice">
      {text}
      <Button type="link" size="small" className="ai-off-link" onClick={() => open(AI_SWITCH_PATH)}>
        前往设置
      </Button>
    </span>
  );
}

/** The content of a failed AI call's message (see aiNotice), its text mapped by `shown` when given. */
export function useAiErrorContent(): (error: unknown, fallback: string, shown?: (text: string) => string) => ReactNode {
  const navigate = useNavigate();
  return (error, fallback, shown) => {
    const raw = aiErrorText(error, fallback);
    return aiNotice(shown ? shown(raw) : raw, (path) => navigate(path));
  };
}

/** The error text of a failed AI call on either road; `fallback` only when it has none. */
export function aiErrorText(error: unknown, fallback: string): string {
  const text = error === undefined || error === null ? '' : commandErrorText(error);
  return text === '' ? fallback : text;
}

/**
 * One AI call at a time: run(fallback, task) ignores a second start while one runs, and shows a
 * failure's own text as an error toast (`fallback` when it has none), or the toast `shown` words
 * from the failure and `fallback` when given.
 */
export function useAiRun(shown?: (error: unknown, fallback: string) => ReactNode) {
  const contentOf = useAiErrorContent();
  const { busy, run } = useSave((_fallback: string, task: () => Promise<void>) => task(), {
    failureText: (e, fallback) => (shown ? shown(e, fallback) : contentOf(e, fallback)),
  });
  return { running: busy, run };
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

/**
 * copyText with its toast: "已复制到剪贴板" (or the given text) when done, "复制失败" when neither
 * the clipboard nor the fallback could. Resolves to whether it copied.
 */
export function useCopy(done = '已复制到剪贴板') {
  const { message } = KitApp.useApp();
  return async (text: string): Promise<boolean> => {
    const ok = await copyText(text);
    if (ok) message.success(done);
    else message.error('复制失败');
    return ok;
  };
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

/**
 * A customer record as `get_customers` lists it; the modules read only some members. The
 * camelCase names are read where the snake_case one is missing.
 */
export interface CustomerRecord {
  id: string;
  name?: string | null;
  phone?: string | null;
  mobile?: string | null;
  gender?: string | null;
  birthday?: string | null;
  birth_date?: string | null;
  member_level?: string | null;
  memberLevel?: string | null;
  balance?: number | null;
  total_spending?: number | null;
  totalSpending?: number | null;
  visit_count?: number | null;
  visitCount?: number | null;
  last_visit?: string | null;
  lastVisit?: string | null;
  created_at?: string | null;
  createdAt?: string | null;
  notes?: string | null;
  memory_bank?: string | null;
  ai_tags?: string | null;
}

export interface CustomerOption {
  value: string;
  label: string;
  raw: CustomerRecord;
}

export const memberLevelOf = (c: CustomerRecord): string => memberLevelLabel(c.member_level || c.memberLevel);

export function customerOptions(records: CustomerRecord[]): CustomerOption[] {
  return records.map((c) => ({ value: c.id, label: `${c.name ?? ''} - ${memberLevelOf(c)}`, raw: c }));
}

function recordsOf(answer: unknown): CustomerRecord[] {
  const data = Array.isArray(answer) ? answer : unwrapData<unknown>(answer);
  return Array.isArray(data) ? (data as CustomerRecord[]) : [];
}

/**
 * The customers a picker offers: the first page in nearest-birthday order, and for a typed search
 * the store's own matches, so every customer can be found, not only the newest page. A failed call
 * keeps the list shown; a reply that arrives after a newer search is dropped.
 */
const NO_OPTIONS: CustomerOption[] = [];

export function useCustomerOptions(search = '') {
  const loaded = useCommand(async () => {
    const text = search.trim();
    const answer = await callCommand('get_customers', text === '' ? { page: 1, perPage: 500 } : { page: 1, perPage: 500, search: text });
    return customerOptions(sortByUpcomingBirthday(recordsOf(answer)));
  }, [search]);
  const setOptions = (update: (list: CustomerOption[]) => CustomerOption[]) => loaded.set((list) => update(list ?? NO_OPTIONS));
  return { options: loaded.data ?? NO_OPTIONS, loading: loaded.loading, setOptions };
}

/**
 * Every customer of the store, read page by page (a page holds at most 100), for the lists that
 * must see them all. A failed read leaves the list empty, without a message.
 */
const NO_CUSTOMERS: CustomerRecord[] = [];

export function useAllCustomers() {
  const loaded = useCommand(() => collectPages<CustomerRecord>((page) => callCommand('get_customers', { page, perPage: 100 })).catch(() => []), []);
  return { customers: loaded.data ?? NO_CUSTOMERS, loading: loaded.loading };
}

/** The customer's record read afresh, wherever it stands in the list; undefined when gone. */
export async function reloadCustomer(id: string): Promise<CustomerRecord | undefined> {
  const answer = await callCommand('get_customer', { id });
  const record = unwrapData<unknown>(answer);
  return record && typeof record === 'object' && (record as CustomerRecord).id === id ? (record as CustomerRecord) : undefined;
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

/** The chosen customer in short: avatar, name, level, phone (masked unless the account may see it), last visit, total. */
export function CustomerCard({ customer }: { customer?: CustomerRecord | null }) {
  const colors = useBeautyColors();
  const seeSensitive = useAppStore((s) => s.hasPerm('customer.view_sensitive'));
  if (!customer) return null;
  const last = customer.last_visit || customer.lastVisit || '-';
  const total = customer.total_spending ?? customer.totalSpending ?? 0;
  const phone = displayPhone(customer.phone || customer.mobile, seeSensitive);
  return (
    <div className="ai-customer-card" style={{ ...cardStyle(colors), marginTop: 10, padding: 14, display: 'flex', gap: 14, alignItems: 'center' }}>
      <div style={{ width: 44, height: 44, borderRadius: 12, background: colors.gradientPrimary, color: '#fff', fontSize: 22, fontWeight: 700, display: 'flex', alignItems: 'center', justifyContent: 'center', flexShrink: 0 }}>
        {(customer.name ?? '').charAt(0) || '?'}
      </div>
      <div style={{ minWidth: 0 }}>
        <div style={{ display: 'flex', alignItems: 'center', gap: 8 }}>
          <span className="ai-customer-card-name" style={{ fontSize: 19, fontWeight: 600, color: colors.darkText }}>
            {customer.name}
          </span>
          <span style={{ fontSize: 15, padding: '2px 8px', borderRadius: 8, color: colors.roseGold, background: colors.isDark ? 'rgba(183,110,121,0.2)' : 'rgba(183,110,121,0.1)' }}>{memberLevelOf(customer)}</span>
        </div>
        <div className="ai-customer-card-line" style={{ fontSize: 16, color: colors.secondaryText }}>
          {`${phone} · 上次到店 ${last} · 累计 ¥${typeof total === 'number' ? total.toFixed(0) : total}`}
        </div>
      </div>
    </div>
  );
}
