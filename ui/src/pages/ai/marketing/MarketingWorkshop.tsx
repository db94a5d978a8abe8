// "AI 营销工坊" of the desktop AI workbench: a tab per platform, each panel built from one row
// of PANELS (chips, texts, the arguments it sends), the generated card and the saved list.
import { useEffect } from 'react';
import { PLATFORM_CODES, PLATFORM_SPECS } from '@/lib/platformSpecs';
import { PANELS } from './panels';
import { useBeautyColors } from '@/shell/themeStore';
import { useMarketingStore } from './store';
import { PlatformPanel } from './PlatformPanel';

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
