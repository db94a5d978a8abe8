// The performance engine: its three tabs, the sales scripts first. Only the chosen tab is
// mounted, so leaving one drops its choices and results (the script library stays stored).
import { useState, type ReactNode } from 'react';
import { Tabs } from 'antd';
import { FireOutlined, HeartOutlined, MessageOutlined } from '@ant-design/icons';
import { useBeautyColors } from '@/shell/themeStore';
import { moduleFrameStyle } from '@/features/ai/styles';
import CustomerActivationTab from './CustomerActivationTab';
import CustomerCareTab from './CustomerCareTab';
import SalesScriptsTab from './SalesScriptsTab';

const TAB_LAYOUT =
  '.ai-performance-tabs{display:flex;flex-direction:column;min-height:0}.ai-performance-tabs>.ant-tabs-content-holder{flex:1;min-height:0}' +
  '.ai-performance-tabs .ant-tabs-content,.ai-performance-tabs .ant-tabs-tabpane{height:100%}' +
  '.ai-performance-tabs .ant-tabs-ink-bar{display:none}';

const TABS: { key: string; label: string; color: string; icon: ReactNode; body: () => ReactNode }[] = [
  { key: 'scripts', label: '销售话术', color: '#A18CD1', icon: <MessageOutlined />, body: () => <SalesScriptsTab /> },
  { key: 'dormant', label: '客户激活', color: '#F59E0B', icon: <FireOutlined />, body: () => <CustomerActivationTab /> },
  { key: 'care', label: '客户关怀', color: '#FF6B8A', icon: <HeartOutlined />, body: () => <CustomerCareTab /> },
];

export default function PerformanceEngine() {
  const colors = useBeautyColors();
  const [current, setCurrent] = useState('scripts');
  return (
    <div className="ai-performance-engine" style={moduleFrameStyle}>
      {/* The tab bar stays put; each tab scrolls its own panes. */}
      <style>{TAB_LAYOUT}</style>
      <Tabs
        className="ai-performance-tabs"
        activeKey={current}
        onChange={setCurrent}
        destroyOnHidden
        style={{ height: '100%' }}
        items={TABS.map((t) => {
          const on = t.key === current;
          return {
            key: t.key,
            label: (
              <span
                className="ai-performance-tab"
                data-tab={t.key}
                style={{
                  display: 'inline-flex',
                  alignItems: 'center',
                  gap: 6,
                  padding: '4px 12px',
                  borderRadius: 10,
                  fontWeight: on ? 700 : 400,
                  color: on ? t.color : colors.secondaryText,
                  background: on ? `${t.color}14` : 'transparent',
                  border: `1.5px solid ${on ? `${t.color}40` : 'transparent'}`,
                }}
              >
                {t.icon}
                {t.label}
              </span>
            ),
            children: on ? t.body() : null,
          };
        })}
      />
    </div>
  );
}
