// The left column of the insights page: the search and the customers found.
import { Badge, Input } from 'antd';
import { GiftOutlined, SearchOutlined } from '@ant-design/icons';
import { isBirthdaySoon } from '@/lib/greeting';
import { useBeautyColors } from '@/shell/themeStore';
import { memberLevelOf } from '@/features/customer/records';
import { yuan } from './chips';
import type { Insights } from './useInsights';

/** The customers to choose from, with the search above them. */
export function CustomerList({ ins }: { ins: Insights }) {
  const colors = useBeautyColors();
  const { search, setSearch, options, loading, selected, select } = ins;
  return (
    <div style={{ width: '25%', minWidth: 240, maxWidth: 340, borderRight: `1px solid ${colors.cardBorder}`, padding: 12, display: 'flex', flexDirection: 'column', gap: 8 }}>
      <Input className="ai-customer-search" allowClear prefix={<SearchOutlined />} placeholder="搜索姓名或手机号" value={search} onChange={(e) => setSearch(e.target.value)} />
      <div className="ai-customer-count" style={{ color: colors.secondaryText }}>{`共 ${options.length} 位客户`}</div>
      <div style={{ flex: 1, overflowY: 'auto' }}>
        {loading && options.length === 0 ? (
          <div style={{ color: colors.secondaryText }}>加载中...</div>
        ) : options.length === 0 ? (
          <div className="ai-customer-none" style={{ color: colors.secondaryText }}>
            {search.trim() !== '' ? '没有匹配的客户' : '暂无客户数据'}
          </div>
        ) : (
          options.map((o) => {
            const c = o.raw;
            const active = selected?.id === c.id;
            return (
              <div
                key={o.value}
                className="ai-customer-row"
                data-id={c.id}
                onClick={() => select(c)}
                style={{ display: 'flex', gap: 8, padding: 8, borderRadius: 10, cursor: 'pointer', background: active ? `${colors.roseGold}22` : undefined }}
              >
                <div style={{ width: 36, height: 36, borderRadius: 10, background: colors.gradientPrimary, color: '#fff', display: 'flex', alignItems: 'center', justifyContent: 'center', fontWeight: 700 }}>{(c.name ?? '').charAt(0) || '?'}</div>
                <div style={{ minWidth: 0, flex: 1 }}>
                  <div style={{ display: 'flex', gap: 6, alignItems: 'center' }}>
                    <span className="ai-customer-name" style={{ fontWeight: 600, overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap' }}>
                      {c.name}
                    </span>
                    <Badge count={memberLevelOf(c)} color={colors.roseGold} />
                    {isBirthdaySoon(c.birthday) && <Badge className="ai-birthday-badge" count={<span><GiftOutlined /> 生日</span>} color="red" />}
                  </div>
                  <div style={{ fontSize: 13, color: colors.secondaryText }}>{`${c.visit_count ?? 0}次到店 · ${yuan(c.total_spending)}`}</div>
                </div>
              </div>
            );
          })
        )}
      </div>
    </div>
  );
}
