// The phone's performance engine: sales scripts for one customer (with a service to recommend),
// wake-up messages for a customer who stopped coming, and care messages.
import { useState } from 'react';
import { Tabs } from 'antd';
import { HeartOutlined, MessageOutlined, ThunderboltOutlined } from '@ant-design/icons';
import type { CustomerRecord } from '@/features/customer/records';
import { ScriptsTab } from './ScriptsTab';
import { DormantTab } from './DormantTab';
import { CareTab } from './CareTab';

type Tab = 'scripts' | 'dormant' | 'care';

export default function SalesModule({ customers, careCustomer, onCareSelect, customerPicks }: { customers: CustomerRecord[]; careCustomer: CustomerRecord | null; onCareSelect: (c: CustomerRecord) => void; customerPicks: number }) {
  const [tab, setTab] = useState<Tab>('scripts');
  return (
    <div className="phone-sales-module">
      <Tabs
        className="phone-sales-tabs"
        activeKey={tab}
        onChange={(k) => setTab(k as Tab)}
        items={[
          { key: 'scripts', label: <span><MessageOutlined /> 销售话术</span> },
          { key: 'dormant', label: <span><ThunderboltOutlined /> 客户激活</span> },
          { key: 'care', label: <span><HeartOutlined /> 客户关怀</span> },
        ]}
      />
      <div style={{ display: tab === 'scripts' ? 'block' : 'none' }}>
        <ScriptsTab customers={customers} />
      </div>
      <div style={{ display: tab === 'dormant' ? 'block' : 'none' }}>
        <DormantTab customers={customers} />
      </div>
      <div style={{ display: tab === 'care' ? 'block' : 'none' }}>
        <CareTab customers={customers} selected={careCustomer} onSelect={onCareSelect} customerPicks={customerPicks} />
      </div>
    </div>
  );
}
