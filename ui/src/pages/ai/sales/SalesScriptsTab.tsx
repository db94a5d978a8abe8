// The desktop sales scripts tab: customer, dilemma, service and tone in; a four-step script out,
// editable in place, copied, and kept in the per-device favourites library with its outcome.
import { Button, Input, Select, Tag } from 'antd';
import { BookOutlined, ThunderboltOutlined } from '@ant-design/icons';
import { displayPhone } from '@/lib/phone';
import { useAppStore } from '@/shell/appStore';
import { useBeautyColors } from '@/shell/themeStore';
import { AiLoading, EmptyState } from '@/features/ai/components';
import { aiTagChips } from '@/features/ai/scripts';
import { cardStyle, preWrap } from '@/features/ai/styles';
import { memberLevelOf } from '@/features/customer/records';
import { FavoritesLibrary } from './FavoritesLibrary';
import { ScriptResult } from './ScriptResult';
import { useSalesScripts } from './useSalesScripts';

const TONES = [
  { label: '专业', value: 'professional' },
  { label: '亲切', value: 'warm' },
  { label: '轻松', value: 'casual' },
];

export default function SalesScriptsTab() {
  const colors = useBeautyColors();
  const seeSensitive = useAppStore((s) => s.hasPerm('customer.view_sensitive'));
  const state = useSalesScripts();
  const { setSearch, options, customer, setCustomer, dilemma, setDilemma, services, serviceId, setServiceId, tone, setTone, running, result, setResult, favorites, setLibrary, generate } = state;
  const chips = aiTagChips(customer?.ai_tags);
  const memory = customer?.memory_bank ?? '';
  const box = { padding: 10, borderRadius: 10, background: colors.isDark ? 'rgba(255,255,255,0.04)' : '#FAFAFA' };

  return (
    <div className="ai-sales-scripts" style={{ display: 'flex', gap: 16, height: '100%', color: colors.darkText }}>
      <div style={{ width: '40%', minWidth: 340, maxWidth: 480, overflowY: 'auto', display: 'flex', flexDirection: 'column', gap: 10 }}>
        <div style={{ display: 'flex', justifyContent: 'space-between', alignItems: 'center' }}>
          <div>
            <div style={{ fontSize: 20, fontWeight: 700 }}>智能话术引擎</div>
            <div style={{ opacity: 0.6 }}>客户画像 + 销售困境 → 最优话术</div>
          </div>
          <Button className="ai-scripts-library" icon={<BookOutlined />} onClick={() => setLibrary(true)}>{` 话术库 (${favorites.length})`}</Button>
        </div>
        <Select
          className="ai-scripts-customer"
          showSearch
          allowClear
          filterOption={false}
          placeholder="搜索客户姓名或手机号"
          options={options.map((o) => ({ value: o.value, label: o.label }))}
          value={customer?.id}
          onSearch={setSearch}
          onChange={(id) => {
            setCustomer(options.find((o) => o.value === id)?.raw ?? null);
            setResult(null);
          }}
        />
        {customer && (
          <div className="ai-scripts-card" style={cardStyle(colors)}>
            <div style={{ fontWeight: 700 }}>
              {(customer.name ?? '').charAt(0) || '?'} {customer.name} <Tag color={colors.roseGold}>{memberLevelOf(customer)}</Tag>
            </div>
            <div style={{ color: colors.secondaryText }}>{`${displayPhone(customer.phone, seeSensitive)} · ${customer.visit_count ?? 0}次到店 · ¥${Math.round(customer.total_spending ?? 0)} · 上次 ${customer.last_visit || '-'}`}</div>
            <div style={{ marginTop: 6 }}>AI 标签</div>
            <div style={{ display: 'flex', flexWrap: 'wrap', gap: 4 }}>
              {chips.map((c, i) => (
                <Tag key={i} className="ai-scripts-chip" color={c.color}>
                  {c.text}
                </Tag>
              ))}
            </div>
            <div style={{ marginTop: 6 }}>客户记忆</div>
            <div style={{ ...box, height: 60, overflow: 'hidden', ...preWrap }}>{memory.length > 200 ? `${memory.slice(0, 200)}...` : memory}</div>
          </div>
        )}
        <div> 你的销售困境</div>
        <Input.TextArea
          className="ai-scripts-dilemma"
          value={dilemma}
          autoSize={{ minRows: 4, maxRows: 8 }}
          placeholder={['描述你当前遇到的困难，例如：', '· 客户觉得298的项目太贵了', '· 想推荐补水项目但客户说上次做了没效果', '· 客户办了卡后很久没来了，想召回', '· 客户对升级会员没兴趣'].join('\n')}
          onChange={(e) => setDilemma(e.target.value)}
        />
        <div> 推荐项目（可选）</div>
        <Select
          className="ai-scripts-service"
          showSearch
          allowClear
          optionFilterProp="label"
          placeholder="选择你想推荐的服务项目"
          value={serviceId}
          onChange={setServiceId}
          options={services.map((s) => ({ value: s.id, label: `${s.name} · ¥${s.price ?? s.retailPrice ?? 0}` }))}
        />
        <div style={{ display: 'flex', gap: 6 }}>
          {TONES.map((t) => (
            <Tag.CheckableTag key={t.value} className="ai-scripts-tone" checked={tone === t.value} onChange={() => setTone(t.value)}>
              {t.label}
            </Tag.CheckableTag>
          ))}
        </div>
        <Button className="ai-scripts-generate" type="primary" icon={<ThunderboltOutlined />} loading={running} disabled={running || !customer || dilemma.trim() === ''} onClick={generate}>
          {running ? 'AI 正在生成...' : '生成最优话术'}
        </Button>
        {!customer && <div style={{ color: colors.secondaryText }}>请先选择一位客户</div>}
      </div>
      <div style={{ flex: 1, overflowY: 'auto' }}>
        <div style={{ maxWidth: 800, margin: '0 auto' }}>
          {running ? (
            <AiLoading text="AI 正在分析客户画像，生成最优话术..." />
          ) : !customer ? (
            <EmptyState text="从左侧选择客户，描述你的销售困境" />
          ) : !result ? (
            <EmptyState text="描述你遇到的困难，AI 会给出最优话术" />
          ) : (
            <ScriptResult state={state} result={result} />
          )}
        </div>
      </div>
      <FavoritesLibrary state={state} />
    </div>
  );
}
