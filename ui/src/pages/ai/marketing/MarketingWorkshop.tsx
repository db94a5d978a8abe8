// "AI 营销工坊" of the desktop AI workbench: a tab per platform, each panel built from one row
// of PANELS (chips, texts, the arguments it sends), the generated card and the saved list.
import { useEffect, useState, type CSSProperties } from 'react';
import { App as KitApp, Badge, Button, Collapse, Input, Tooltip } from 'antd';
import { CheckOutlined, CopyOutlined, DeleteOutlined, EditOutlined, SaveOutlined, StarFilled, StarOutlined } from '@ant-design/icons';
import dayjs from 'dayjs';
import { PLATFORM_CODES, PLATFORM_SPECS, type PlatformCode } from '@/lib/platformSpecs';
import { PANELS, canGenerate, panelArgs, panelScenarios, type PanelInput, type PanelRow } from './panels';
import { callCommand } from '@/shell/bridge';
import { useBeautyColors } from '@/shell/themeStore';
import { useCopy } from '@/features/ai/clipboard';
import { AiLoading, EmptyState } from '@/features/ai/components';
import { useAiRun } from '@/features/ai/errors';
import { cardStyle, preWrap } from '@/features/ai/styles';
import { replyToCards, type GeneratedContent } from '@/features/ai/cards';
import { useMarketingStore } from './store';

// One generation at a time; the page's cards come from replyToCards.
function useMarketingGenerate() {
  const { running, run } = useAiRun();
  const setGenerated = useMarketingStore((s) => s.setGeneratedContents);
  const setScenarios = useMarketingStore((s) => s.setPlatformScenarios);
  const generate = (args: ReturnType<typeof panelArgs>) =>
    run('内容生成失败', async () => {
      setGenerated([]);
      const answer = await callCommand('ai_generate_marketing_content', args);
      const { cards, scenarios } = replyToCards(answer, args.content_type, Date.now());
      setGenerated(cards);
      if (scenarios) setScenarios(scenarios.platform, scenarios.list);
    });
  return { loading: running, generate };
}

function Chip({ on, label, row, small, onClick }: { on: boolean; label: string; row: PanelRow; small?: boolean; onClick: () => void }) {
  const colors = useBeautyColors();
  const style: CSSProperties = {
    display: 'inline-block',
    cursor: 'pointer',
    borderRadius: small ? 16 : 18,
    padding: small ? '4px 10px' : '6px 14px',
    fontSize: small ? 15 : 16,
    background: on ? (small ? 'rgba(7,193,96,0.2)' : row.chipOn) : row.chipOff(colors.isDark),
    color: on && !small ? '#fff' : row.chipText,
    userSelect: 'none',
  };
  return (
    <span className={`ai-chip${on ? ' ai-chip-on' : ''}`} style={style} onClick={onClick}>
      {label}
    </span>
  );
}

export function GeneratedContentCard({ item, accent, category }: { item: GeneratedContent; accent: string; category: string }) {
  const colors = useBeautyColors();
  const { message } = KitApp.useApp();
  const copyToast = useCopy();
  const update = useMarketingStore((s) => s.updateGeneratedContent);
  const addMaterial = useMarketingStore((s) => s.addMaterial);
  const [copied, setCopied] = useState(false);
  const [editing, setEditing] = useState<'title' | 'content' | null>(null);
  const [draft, setDraft] = useState('');
  useEffect(() => {
    if (!copied) return;
    const t = setTimeout(() => setCopied(false), 2000);
    return () => clearTimeout(t);
  }, [copied]);
  const copy = async () => {
    const text = item.title ? `${item.title}\n\n${item.content}` : item.content;
    if (await copyToast(text)) setCopied(true);
  };
  const save = () => {
    addMaterial({ platform: item.platform, category: category || '通用', content: item.content, title: item.title });
    message.success('已保存到素材库');
  };
  const start = (field: 'title' | 'content') => {
    setDraft(field === 'title' ? item.title : item.content);
    setEditing(field);
  };
  const apply = () => {
    if (editing) update(item.id, editing, draft);
    setEditing(null);
  };
  const iconButton: CSSProperties = { width: 32, height: 32, borderRadius: 8 };
  return (
    <div className="ai-generated-card" style={{ ...cardStyle(colors), borderLeft: `3px solid ${accent}`, marginBottom: 12 }}>
      <div style={{ display: 'flex', justifyContent: 'flex-end', gap: 8 }}>
        <Tooltip title={copied ? '已复制' : '复制'}>
          <Button className="ai-card-copy" style={iconButton} icon={copied ? <CheckOutlined style={{ color: '#52C41A' }} /> : <CopyOutlined />} onClick={copy} />
        </Tooltip>
        <Tooltip title="保存到素材库">
          <Button className="ai-card-save" style={iconButton} icon={<SaveOutlined />} onClick={save} />
        </Tooltip>
      </div>
      {item.title !== '' &&
        (editing === 'title' ? (
          <div style={{ display: 'flex', gap: 6, margin: '6px 0' }}>
            <Input className="ai-title-input" value={draft} onChange={(e) => setDraft(e.target.value)} onPressEnter={apply} />
            <Button onClick={apply}>✓</Button>
            <Button onClick={() => setEditing(null)}>✕</Button>
          </div>
        ) : (
          <div className="ai-card-title" style={{ fontSize: 19, fontWeight: 700, cursor: 'pointer', ...preWrap }} onClick={() => editing === null && start('title')}>
            {item.title} <EditOutlined style={{ fontSize: 13, opacity: 0.5 }} />
          </div>
        ))}
      {editing === 'content' ? (
        <div style={{ marginTop: 6 }}>
          <Input.TextArea className="ai-content-input" value={draft} autoSize={{ minRows: 6 }} onChange={(e) => setDraft(e.target.value)} />
          <div style={{ textAlign: 'right', marginTop: 6, display: 'flex', gap: 6, justifyContent: 'flex-end' }}>
            <Button className="ai-edit-cancel" onClick={() => setEditing(null)}>
              取消
            </Button>
            <Button className="ai-edit-apply" type="primary" onClick={apply}>
              确认
            </Button>
          </div>
        </div>
      ) : (
        <div
          className="ai-card-content"
          style={{ fontSize: 17, lineHeight: 1.8, cursor: 'pointer', position: 'relative', ...preWrap, wordBreak: 'break-all' }}
          onClick={() => editing === null && start('content')}
        >
          <EditOutlined style={{ position: 'absolute', top: 0, right: 0, fontSize: 13, opacity: 0.5 }} />
          {item.content}
        </div>
      )}
      {item.hashtags.length > 0 && (
        <div className="ai-card-hashtags" style={{ color: accent, fontSize: 16, marginTop: 8 }}>
          {item.hashtags.join(' ')}
        </div>
      )}
      {item.cta !== '' && (
        <div className="ai-card-cta" style={{ background: `${accent}1A`, borderRadius: 8, padding: '4px 8px', marginTop: 8, ...preWrap }}>
          CTA: {item.cta}
        </div>
      )}
      <div className="ai-card-count" style={{ textAlign: 'right', fontSize: 15, color: colors.secondaryText }}>
        {item.charCount} 字
      </div>
    </div>
  );
}

export function SavedMaterials({ platform }: { platform: PlatformCode }) {
  const colors = useBeautyColors();
  const copyShort = useCopy('已复制');
  const all = useMarketingStore((s) => s.materials);
  const remove = useMarketingStore((s) => s.removeMaterial);
  const toggle = useMarketingStore((s) => s.toggleFavorite);
  const list = all.filter((m) => m.platform === platform);
  if (list.length === 0) return null;
  const small: CSSProperties = { width: 24, height: 24, minWidth: 24, padding: 0 };
  const body = (
    <div style={{ maxHeight: 300, overflowY: 'auto', display: 'flex', flexDirection: 'column', gap: 8 }}>
      {list.map((m) => (
        <div key={m.id} className="ai-material" style={{ ...cardStyle(colors), padding: '10px 12px' }}>
          {m.title && <div style={{ fontSize: 17, fontWeight: 600, ...preWrap }}>{m.title}</div>}
          <div className="ai-material-content" style={{ fontSize: 16, maxHeight: 60, overflowY: 'auto', ...preWrap }}>
            {m.content}
          </div>
          <div style={{ display: 'flex', justifyContent: 'space-between', alignItems: 'center', marginTop: 4 }}>
            <span style={{ fontSize: 14, color: colors.secondaryText }}>
              {dayjs(m.timestamp).format('YYYY-MM-DD')} · 使用 {m.usageCount} 次
            </span>
            <span style={{ display: 'flex', gap: 6 }}>
              <Tooltip title="复制">
                <Button
                  className="ai-material-copy"
                  size="small"
                  style={small}
                  icon={<CopyOutlined />}
                  onClick={() => copyShort(m.content)}
                />
              </Tooltip>
              <Tooltip title={m.isFavorite ? '取消收藏' : '收藏'}>
                <Button
                  className="ai-material-favorite"
                  size="small"
                  style={small}
                  icon={m.isFavorite ? <StarFilled style={{ color: '#FAAD14' }} /> : <StarOutlined />}
                  onClick={() => toggle(m.id)}
                />
              </Tooltip>
              <Tooltip title="删除">
                <Button className="ai-material-delete" size="small" danger style={small} icon={<DeleteOutlined />} onClick={() => remove(m.id)} />
              </Tooltip>
            </span>
          </div>
        </div>
      ))}
    </div>
  );
  return (
    <Collapse
      className="ai-saved-materials"
      ghost
      items={[
        {
          key: 'saved',
          label: (
            <span>
              已保存内容 <Badge count={list.length} color={PLATFORM_SPECS[platform].accentColor} />
            </span>
          ),
          children: body,
        },
      ]}
    />
  );
}

function PlatformPanel({ row }: { row: PanelRow }) {
  const colors = useBeautyColors();
  const spec = PLATFORM_SPECS[row.code];
  const [input, setInput] = useState<PanelInput>({ choice: '', topic: '', mode: 'script' });
  const suggested = useMarketingStore((s) => s.platformScenarios[row.code]);
  const industry = useMarketingStore((s) => s.industryConfig.marketingScenarios);
  const items = useMarketingStore((s) => s.generatedContents);
  const { loading, generate } = useMarketingGenerate();
  const scenarios = panelScenarios(row, suggested, industry);
  const ready = canGenerate(input);
  const run = () => ready && generate(panelArgs(row, input));
  const toggleChoice = (v: string) => setInput((i) => ({ ...i, choice: i.choice === v ? '' : v }));
  return (
    <div className="ai-platform-panel" data-platform={row.code} style={{ display: 'flex', flexDirection: 'column', gap: 8, height: '100%' }}>
      <div style={{ display: 'flex', gap: 12, flex: 1, minHeight: 0 }}>
        <div style={{ flex: '0 0 33%', minWidth: 320, overflowY: 'auto', display: 'flex', flexDirection: 'column', gap: 12 }}>
          <div style={{ ...cardStyle(colors), ...(row.border ? { borderLeft: row.border } : {}), display: 'flex', flexDirection: 'column', gap: 10 }}>
            {row.modes && (
              <div style={{ display: 'flex', gap: 6 }}>
                {row.modes.map((m) => (
                  <span
                    key={m.key}
                    className={`ai-mode${input.mode === m.key ? ' ai-mode-on' : ''}`}
                    onClick={() => setInput((i) => ({ ...i, mode: m.key }))}
                    style={{
                      cursor: 'pointer',
                      borderRadius: 14,
                      padding: '6px 14px',
                      background: input.mode === m.key ? 'linear-gradient(135deg, #FE2C55, #FF6B81)' : row.chipOff(colors.isDark),
                      color: input.mode === m.key ? '#fff' : row.chipText,
                    }}
                  >
                    {m.label}
                  </span>
                ))}
              </div>
            )}
            <div style={{ display: 'flex', flexWrap: 'wrap', gap: 6 }}>
              {row.articleTypes
                ? row.articleTypes.map((t) => <Chip key={t.key} on={input.choice === t.key} label={t.label} row={row} onClick={() => toggleChoice(t.key)} />)
                : scenarios.map((s) => <Chip key={s} on={input.choice === s} label={s} row={row} onClick={() => toggleChoice(s)} />)}
            </div>
            {row.articleTypes && (
              <div className="ai-topic-chips" style={{ display: 'flex', flexWrap: 'wrap', gap: 6 }}>
                {scenarios.map((s) => (
                  <Chip key={s} small on={input.topic === s} label={s} row={row} onClick={() => setInput((i) => ({ ...i, topic: i.topic === s ? '' : s }))} />
                ))}
              </div>
            )}
            <Input.TextArea
              className="ai-topic"
              value={input.topic}
              placeholder={row.placeholder(input.mode)}
              autoSize={{ minRows: 3, maxRows: 6 }}
              style={{ fontSize: 18, borderRadius: 12 }}
              onChange={(e) => setInput((i) => ({ ...i, topic: e.target.value }))}
              onKeyDown={(e) => {
                if (e.key === 'Enter' && !e.shiftKey) {
                  e.preventDefault();
                  run();
                }
              }}
            />
            <div style={{ fontSize: 15, color: colors.secondaryText }}>{row.hint(input.mode)}</div>
          </div>
          <Button
            className="ai-generate"
            type="primary"
            block
            disabled={!ready}
            loading={loading}
            onClick={run}
            style={{
              height: 52,
              borderRadius: 14,
              fontSize: 19,
              fontWeight: 700,
              ...(ready ? { background: spec.accentGradient, boxShadow: `0 4px 16px ${spec.accentColor}40`, border: 'none' } : {}),
              ...(row.code === 'douyin' ? { color: '#fff' } : {}),
            }}
          >
            {row.button}
          </Button>
        </div>
        <div className="ai-preview" style={{ flex: 1, minWidth: 440, ...cardStyle(colors), padding: 16, overflowY: 'auto' }}>
          {loading ? (
            <AiLoading text={row.loadingText} />
          ) : items.length === 0 ? (
            <EmptyState icon={spec.icon} text={row.emptyText}>
              <div style={{ fontSize: 16, lineHeight: 1.8, marginTop: 8 }}>
                {spec.tips.map((t) => (
                  <div key={t}>• {t}</div>
                ))}
              </div>
            </EmptyState>
          ) : (
            items.map((item) => (
              <GeneratedContentCard key={item.id} item={item} accent={spec.accentColor} category={row.articleTypes ? '' : input.choice} />
            ))
          )}
        </div>
      </div>
      <div style={{ maxHeight: 200, overflowY: 'auto', borderTop: `1px solid ${colors.cardBorder}`, marginTop: 8, paddingTop: 8 }}>
        <SavedMaterials platform={row.code} />
      </div>
    </div>
  );
}

export default function MarketingWorkshop() {
  const colors = useBeautyColors();
  const active = useMarketingStore((s) => s.activePlatform);
  const setActive = useMarketingStore((s) => s.setActivePlatform);
  const loadIndustryConfig = useMarketingStore((s) => s.loadIndustryConfig);
  useEffect(() => {
    void loadIndustryConfig();
  }, [loadIndustryConfig]);
  return (
    <div className="ai-marketing-workshop" style={{ display: 'flex', flexDirection: 'column', height: '100%' }}>
      <div
        style={{
          flexShrink: 0,
          padding: '10px 16px',
          background: colors.isDark ? '#1a1a1a' : '#fff',
          borderBottom: `1px solid ${colors.cardBorder}`,
          display: 'flex',
          alignItems: 'center',
          gap: 8,
        }}
      >
        {PLATFORM_CODES.map((code) => {
          const spec = PLATFORM_SPECS[code];
          const on = code === active;
          return (
            <div
              key={code}
              className={`ai-platform-tab${on ? ' ai-platform-tab-on' : ''}`}
              data-platform={code}
              onClick={() => setActive(code)}
              style={{
                minWidth: 140,
                borderRadius: 12,
                padding: '8px 20px',
                cursor: 'pointer',
                display: 'flex',
                alignItems: 'center',
                gap: 8,
                background: on ? spec.accentGradient : colors.isDark ? 'rgba(255,255,255,0.04)' : '#FAFAFA',
                color: on ? '#fff' : colors.darkText,
                border: on ? 'none' : `1px solid ${colors.cardBorder}`,
                boxShadow: on ? `0 4px 16px ${spec.accentColor}30` : undefined,
              }}
            >
              <span style={{ fontSize: 22 }}>{spec.icon}</span>
              <span>
                <div style={{ fontSize: 17, fontWeight: on ? 700 : 400 }}>{spec.label}</div>
                <div style={{ fontSize: 14 }}>{spec.viralHook}</div>
              </span>
            </div>
          );
        })}
      </div>
      <div style={{ flex: 1, overflowY: 'auto', padding: 16 }}>
        {/* A new key per tab: a panel's inputs reset when the platform changes. */}
        <PlatformPanel key={active} row={PANELS[active]} />
      </div>
    </div>
  );
}
