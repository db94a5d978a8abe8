// The desktop AI workbench at /ai: four module cards on a landing grid; a card opens its module
// in a frame whose back button returns to the grid. Every visit starts on the grid.
import { lazy, Suspense, useState, type ComponentType } from 'react';
import { ArrowRightOutlined, RobotOutlined } from '@ant-design/icons';
import { BackButton } from '@/shell/BackButton';
import { useBeautyColors } from '@/shell/themeStore';
import { AiLoading, EmptyState } from '@/features/ai/components';
import { AI_MODULES, type AiModuleKey, type AiModuleLook } from '@/features/ai/modules';

interface AiModule extends AiModuleLook {
  module?: ComponentType;
}

const MarketingWorkshop = lazy(() => import('./marketing/MarketingWorkshop'));
const CompassModule = lazy(() => import('./compass/CompassModule'));
const CustomerInsights = lazy(() => import('./customer/CustomerInsights'));
const PerformanceEngine = lazy(() => import('./sales/PerformanceEngine'));

const MODULE_PAGES: Record<AiModuleKey, ComponentType> = {
  customer: CustomerInsights,
  sales: PerformanceEngine,
  marketing: MarketingWorkshop,
  forecast: CompassModule,
};

const aiModules: AiModule[] = AI_MODULES.map((look) => ({ ...look, module: MODULE_PAGES[look.key] }));

const FULL_HEIGHT = 'calc(100vh - 56px - 64px - 48px)';

function ModuleCard({ m, onOpen }: { m: AiModule; onOpen: () => void }) {
  const colors = useBeautyColors();
  const [hover, setHover] = useState(false);
  const dark = colors.isDark;
  return (
    <div
      className="ai-module-card"
      data-module={m.key}
      onClick={onOpen}
      onMouseEnter={() => setHover(true)}
      onMouseLeave={() => setHover(false)}
      style={{
        position: 'relative',
        overflow: 'hidden',
        borderRadius: 22,
        background: dark ? m.darkBg : m.lightBg,
        border: `1px solid ${dark ? 'rgba(255,255,255,0.06)' : 'rgba(0,0,0,0.04)'}`,
        padding: '24px 20px 20px',
        cursor: 'pointer',
        boxShadow: hover ? '0 16px 48px rgba(0,0,0,0.12)' : '0 2px 8px rgba(0,0,0,0.04)',
        transform: hover ? 'translateY(-6px)' : 'none',
        transition: 'transform 0.25s, box-shadow 0.25s',
        color: colors.darkText,
      }}
    >
      <div style={{ position: 'absolute', width: 120, height: 120, borderRadius: '50%', top: -24, right: -24, background: '#fff', opacity: dark ? 0.04 : 0.7 }} />
      <div style={{ position: 'absolute', width: 80, height: 80, borderRadius: '50%', bottom: -36, right: 50, background: '#fff', opacity: dark ? 0.02 : 0.5 }} />
      <div
        style={{
          position: 'relative',
          width: 60,
          height: 60,
          borderRadius: 18,
          background: m.gradient,
          boxShadow: `0 8px 24px ${m.iconColor}33`,
          display: 'flex',
          alignItems: 'center',
          justifyContent: 'center',
          color: '#fff',
          fontSize: 32,
        }}
      >
        {m.icon}
      </div>
      <div style={{ position: 'relative', fontSize: 24, fontWeight: 700, marginTop: 14 }}>{m.title}</div>
      <div style={{ position: 'relative', fontSize: 17, lineHeight: 1.7, color: colors.secondaryText }}>{m.desc}</div>
      <div style={{ position: 'relative', display: 'flex', gap: 6, marginTop: 10, flexWrap: 'wrap' }}>
        {m.tags.map((t) => (
          <span key={t} style={{ fontSize: 15, borderRadius: 8, padding: '3px 10px', background: dark ? 'rgba(255,255,255,0.08)' : 'rgba(255,255,255,0.8)' }}>
            {t}
          </span>
        ))}
      </div>
      <div
        style={{
          position: 'absolute',
          bottom: 28,
          right: 28,
          width: 36,
          height: 36,
          borderRadius: 12,
          display: 'flex',
          alignItems: 'center',
          justifyContent: 'center',
          background: dark ? 'rgba(255,255,255,0.08)' : 'rgba(255,255,255,0.8)',
        }}
      >
        <ArrowRightOutlined />
      </div>
    </div>
  );
}

function ModuleFrame({ m, onBack }: { m: AiModule; onBack: () => void }) {
  const colors = useBeautyColors();
  const dark = colors.isDark;
  const Module = m.module;
  return (
    <div
      className="ai-module-frame"
      data-module={m.key}
      style={{
        height: FULL_HEIGHT,
        minHeight: 600,
        borderRadius: 16,
        background: dark ? '#1a1a1a' : colors.surface,
        border: `1px solid ${colors.cardBorder}`,
        boxShadow: dark ? '0 2px 12px rgba(0,0,0,0.3)' : '0 2px 12px rgba(0,0,0,0.06)',
        overflow: 'hidden',
        display: 'flex',
        flexDirection: 'column',
        color: colors.darkText,
      }}
    >
      <div
        style={{
          flexShrink: 0,
          padding: '12px 24px',
          borderBottom: `1px solid ${colors.cardBorder}`,
          background: dark ? '#222' : colors.surface,
          display: 'flex',
          alignItems: 'center',
          gap: 12,
        }}
      >
        <BackButton onClick={onBack} />
        <div style={{ width: 1, height: 20, background: colors.cardBorder }} />
        <div style={{ width: 32, height: 32, borderRadius: 10, background: m.gradient, color: '#fff', fontSize: 20, display: 'flex', alignItems: 'center', justifyContent: 'center' }}>
          {m.icon}
        </div>
        <div className="ai-module-title" style={{ fontSize: 20, fontWeight: 700 }}>
          {m.title}
        </div>
      </div>
      <div style={{ flex: 1, overflow: 'hidden' }}>
        <Suspense fallback={<AiLoading />}>{Module ? <Module /> : <EmptyState text="该模块即将开放" />}</Suspense>
      </div>
    </div>
  );
}

export default function AiWorkbenchPage() {
  const colors = useBeautyColors();
  const [open, setOpen] = useState<AiModuleKey | null>(null);
  const current = aiModules.find((m) => m.key === open);
  if (current) return <ModuleFrame m={current} onBack={() => setOpen(null)} />;
  return (
    <div
      className="ai-landing"
      style={{ minHeight: FULL_HEIGHT, padding: '24px 28px', display: 'flex', flexDirection: 'column', alignItems: 'center', overflowY: 'auto', color: colors.darkText }}
    >
      <div style={{ textAlign: 'center', marginBottom: 24 }}>
        <div
          style={{
            width: 48,
            height: 48,
            borderRadius: 18,
            background: colors.gradientPrimary,
            boxShadow: '0 10px 30px rgba(183,110,121,0.35)',
            margin: '0 auto',
            display: 'flex',
            alignItems: 'center',
            justifyContent: 'center',
            color: '#fff',
            fontSize: 32,
          }}
        >
          <RobotOutlined />
        </div>
        <div style={{ fontSize: 26, fontWeight: 800, letterSpacing: 2 }}>AI 智能体</div>
        <div style={{ fontSize: 18, color: colors.secondaryText, marginTop: 8 }}>4 大 AI 能力模块，数据驱动门店智能运营</div>
      </div>
      <div style={{ display: 'grid', gridTemplateColumns: '1fr 1fr', gap: 16, width: '100%', maxWidth: 900 }}>
        {aiModules.map((m) => (
          <ModuleCard key={m.key} m={m} onOpen={() => setOpen(m.key)} />
        ))}
      </div>
    </div>
  );
}
