// One platform's panel: its choices and topic on the left, the generated texts and the saved
// ones on the right.
import { useState, type CSSProperties } from 'react';
import { Button, Input } from 'antd';
import { PLATFORM_SPECS } from '@/lib/platformSpecs';
import { canGenerate, panelArgs, panelScenarios, type PanelInput, type PanelRow } from './panels';
import { callCommand } from '@/shell/bridge';
import { useBeautyColors } from '@/shell/themeStore';
import { AiLoading, EmptyState } from '@/features/ai/components';
import { useAiRun } from '@/features/ai/errors';
import { cardStyle } from '@/features/ai/styles';
import { replyToCards } from '@/features/ai/cards';
import { useMarketingStore } from './store';
import { GeneratedContentCard } from './GeneratedContentCard';
import { SavedMaterials } from './SavedMaterials';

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

export function PlatformPanel({ row }: { row: PanelRow }) {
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
