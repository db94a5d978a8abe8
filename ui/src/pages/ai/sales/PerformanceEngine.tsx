// The performance engine: its three tabs, the sales scripts first.
import { Tabs } from 'antd';
import { EmptyState, moduleFrameStyle } from '../shared';
import SalesScriptsTab from './SalesScriptsTab';

const TAB_LAYOUT =
  '.ai-performance-tabs{display:flex;flex-direction:column;min-height:0}.ai-performance-tabs>.ant-tabs-content-holder{flex:1;min-height:0}' +
  '.ai-performance-tabs .ant-tabs-content,.ai-performance-tabs .ant-tabs-tabpane{height:100%}';

export default function PerformanceEngine() {
  return (
    <div className="ai-performance-engine" style={moduleFrameStyle}>
      {/* The tab bar stays put; each tab scrolls its own panes. */}
      <style>{TAB_LAYOUT}</style>
      <Tabs
        className="ai-performance-tabs"
        defaultActiveKey="scripts"
        style={{ height: '100%' }}
        items={[
          { key: 'scripts', label: '销售话术', children: <SalesScriptsTab /> },
          { key: 'activation', label: '客户激活', children: <EmptyState text="该模块即将开放" /> },
          { key: 'care', label: '客户关怀', children: <EmptyState text="该模块即将开放" /> },
        ]}
      />
    </div>
  );
}
