// The phone and tablet AI page at /m/ai: a grid of the four modules; a card opens its module
// in a view whose back button returns to the grid. A module opened once stays mounted (hidden
// behind the others), so its inputs, results and running requests survive switching modules
// until the page is left.
import { useCallback, useEffect, useState, type ReactNode } from 'react';
import { ArrowLeftOutlined, ArrowRightOutlined, RobotOutlined } from '@ant-design/icons';
import { sortByUpcomingBirthday } from '@/lib/greeting';
import { pressable } from '@/lib/pressable';
import { AI_MODULES } from '@/features/ai/modules';
import { isRawText, loadSavedCompass, normalizeCompassResult } from '@/features/ai/compass';
import type { CustomerRecord } from '@/features/customer/records';
import { useAppStore } from '@/shell/appStore';
import { callCommand } from '@/shell/bridge';
import { collectPages } from '@/shell/reply';
import { useBeautyColors } from '@/shell/themeStore';
import type { CompassState } from './mobileAi';
import CustomerModule from './CustomerModule';
import SalesModule from './SalesModule';
import MarketingSection from './MarketingSection';
import CompassSection from './CompassSection';

type ModuleKey = 'customer' | 'sales' | 'marketing' | 'compass';

// Each module with the key its commands need: a module shows only to an account holding it.
const MODULES: { key: ModuleKey; look: string; title: string; desc: string; tags: string[]; permission: string }[] = [
  { key: 'customer', look: 'customer', title: 'AI 客户洞察', desc: '沉淀客户记忆，识别客户标签', tags: ['客户画像', '客户记忆', '客户标签'], permission: 'ai.customer_insight' },
  { key: 'sales', look: 'sales', title: 'AI 业绩引擎', desc: '推荐到成交，一条龙闭环', tags: ['智能推荐', '沉睡唤醒', '销售话术'], permission: 'ai.sales_marketing' },
  { key: 'marketing', look: 'marketing', title: 'AI 营销工坊', desc: '爆款文案，一键生成', tags: ['朋友圈', '小红书', '活动推广'], permission: 'ai.sales_marketing' },
  { key: 'compass', look: 'forecast', title: 'AI 经营罗盘', desc: '全维度经营诊断，AI 给方案', tags: ['六维评分', '经营建议', '情景模拟'], permission: 'ai.business_compass' },
];

const lookOf = (key: string) => AI_MODULES.find((m) => m.key === key)!;

/** Every page of the bridge's customer list (200 a page), nearest birthday first. */
export async function loadCustomerRecords(): Promise<CustomerRecord[]> {
  return sortByUpcomingBirthday(await collectPages<CustomerRecord>((page) => callCommand('get_customers', { page, perPage: 200 })));
}

export default function MobileAiPage() {
  const colors = useBeautyColors();
  const hasPerm = useAppStore((st) => st.hasPerm);
  const mayListCustomers = hasPerm('customer.view');
  const mayCompass = hasPerm('ai.business_compass');
  const modules = MODULES.filter((m) => hasPerm(m.permission));
  const [open, setOpen] = useState<ModuleKey | null>(null);
  const [mounted, setMounted] = useState<ModuleKey[]>([]);
  const [customers, setCustomers] = useState<CustomerRecord[]>([]);
  const [compass, setCompass] = useState<CompassState>({ result: null, time: '' });
  // The customer module's selection, shared with the care tab; a pick there clears care results.
  const [selected, setSelected] = useState<CustomerRecord | null>(null);
  const [pickCount, setPickCount] = useState(0);

  const reloadCustomers = useCallback(async () => {
    if (!mayListCustomers) return;
    try {
      const list = await loadCustomerRecords();
      setCustomers(list);
      setSelected((s) => (s ? (list.find((c) => c.id === s.id) ?? s) : s));
    } catch {
      // a failed load leaves the list as it was, without a message
    }
  }, [mayListCustomers]);

  useEffect(() => {
    void reloadCustomers();
    if (!mayCompass) return;
    loadSavedCompass().then(
      (saved) => {
        if (!saved) return;
        const r = saved.result ? normalizeCompassResult(saved.result) : null;
        setCompass({ result: r && !isRawText(r) ? r : null, time: saved.time });
      },
      () => {},
    );
  }, [reloadCustomers, mayCompass]);

  const openModule = (key: ModuleKey) => {
    setOpen(key);
    setMounted((m) => (m.includes(key) ? m : [...m, key]));
  };
  const pickForCustomerModule = (c: CustomerRecord) => {
    setSelected(c);
    setPickCount((n) => n + 1);
  };

  const bodies: Record<ModuleKey, ReactNode> = {
    customer: <CustomerModule customers={customers} selected={selected} onSelect={pickForCustomerModule} reloadCustomers={reloadCustomers} />,
    sales: <SalesModule customers={customers} careCustomer={selected} onCareSelect={setSelected} customerPicks={pickCount} />,
    marketing: <MarketingSection />,
    compass: <CompassSection state={compass} onChange={setCompass} />,
  };

  return (
    <div className="mobile-ai" style={{ height: '100%', display: 'flex', flexDirection: 'column', color: colors.darkText }}>
      {open === null && <Landing modules={modules} onOpen={openModule} />}
      {modules.filter((m) => mounted.includes(m.key)).map((m) => (
        <div key={m.key} className="mobile-ai-module" data-module={m.key} style={{ display: open === m.key ? 'flex' : 'none', flexDirection: 'column', flex: 1, minHeight: 0 }}>
          <div style={{ display: 'flex', alignItems: 'center', gap: 10, padding: '10px 16px', borderBottom: `1px solid ${colors.cardBorder}` }}>
            <button
              type="button"
              aria-label="返回"
              className="mobile-ai-back"
              onClick={() => setOpen(null)}
              style={{ width: 32, height: 32, borderRadius: 10, border: `1px solid ${colors.cardBorder}`, background: colors.surface, color: colors.darkText, cursor: 'pointer' }}
            >
              <ArrowLeftOutlined />
            </button>
            <div style={{ width: 1, height: 20, background: colors.cardBorder }} />
            <div style={{ width: 28, height: 28, borderRadius: 8, background: lookOf(m.look).gradient, color: '#fff', display: 'flex', alignItems: 'center', justifyContent: 'center' }}>{lookOf(m.look).icon}</div>
            <div className="mobile-ai-title" style={{ fontSize: 16, fontWeight: 700 }}>
              {m.title}
            </div>
          </div>
          <div style={{ flex: 1, overflowY: 'auto', padding: '12px 16px' }}>{bodies[m.key]}</div>
        </div>
      ))}
    </div>
  );
}

function Landing({ modules, onOpen }: { modules: typeof MODULES; onOpen: (key: ModuleKey) => void }) {
  const colors = useBeautyColors();
  return (
    <div className="mobile-ai-landing" style={{ flex: 1, overflowY: 'auto', padding: 16 }}>
      <div style={{ textAlign: 'center', marginBottom: 16 }}>
        <div style={{ width: 44, height: 44, borderRadius: 16, margin: '0 auto 8px', background: colors.gradientPrimary, boxShadow: '0 8px 24px rgba(183,110,121,0.3)', color: '#fff', fontSize: 22, display: 'flex', alignItems: 'center', justifyContent: 'center' }}>
          <RobotOutlined />
        </div>
        <div style={{ fontSize: 20, fontWeight: 800, letterSpacing: 1 }}>AI 智能体</div>
        <div style={{ fontSize: 13, color: colors.secondaryText }}>4 大 AI 能力模块，数据驱动门店智能运营</div>
      </div>
      <div style={{ display: 'grid', gridTemplateColumns: '1fr 1fr', gap: 12 }}>
        {modules.map((m) => {
          const look = lookOf(m.look);
          return (
            <div
              key={m.key}
              className="mobile-ai-card"
              data-module={m.key}
              {...pressable(() => onOpen(m.key))}
              style={{ position: 'relative', borderRadius: 18, padding: '18px 14px 14px', cursor: 'pointer', background: colors.isDark ? look.darkBg : look.lightBg, border: `1px solid ${colors.isDark ? 'rgba(255,255,255,0.06)' : 'rgba(0,0,0,0.04)'}` }}
            >
              <div style={{ width: 44, height: 44, borderRadius: 14, background: look.gradient, boxShadow: `0 6px 18px ${look.iconColor}33`, color: '#fff', fontSize: 22, display: 'flex', alignItems: 'center', justifyContent: 'center', marginBottom: 10 }}>{look.icon}</div>
              <div className="mobile-ai-card-title" style={{ fontSize: 15, fontWeight: 700 }}>
                {m.title}
              </div>
              <div style={{ fontSize: 12, color: colors.secondaryText, margin: '4px 0 8px' }}>{m.desc}</div>
              <div style={{ display: 'flex', flexWrap: 'wrap', gap: 4, paddingRight: 30 }}>
                {m.tags.map((t) => (
                  <span key={t} style={{ fontSize: 10, padding: '1px 6px', borderRadius: 6, background: colors.isDark ? 'rgba(255,255,255,0.08)' : 'rgba(255,255,255,0.7)' }}>
                    {t}
                  </span>
                ))}
              </div>
              <div style={{ position: 'absolute', right: 12, bottom: 12, width: 28, height: 28, borderRadius: 8, background: look.gradient, color: '#fff', display: 'flex', alignItems: 'center', justifyContent: 'center', fontSize: 12 }}>
                <ArrowRightOutlined />
              </div>
            </div>
          );
        })}
      </div>
    </div>
  );
}
