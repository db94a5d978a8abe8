import { useEffect, useMemo, useState } from 'react';
import { moneyText } from '@/lib/format';
import { Button, Empty, Input, Pagination, Select, Spin, Tooltip } from 'antd';
import { GiftOutlined, PhoneOutlined, UserAddOutlined } from '@ant-design/icons';
import { useSearchParams } from 'react-router-dom';
import { isBirthdaySoon } from '@/lib/greeting';
import { LEVEL_OPTIONS, levelBgOf, levelColorOf, toLevelKey } from '@/lib/memberLevels';
import { displayPhone } from '@/lib/phone';
import { useAppStore } from '@/shell/appStore';
import { callCommand } from '@/shell/bridge';
import { unwrapList } from '@/shell/reply';
import { useBeautyColors } from '@/shell/themeStore';
import { useCommand } from '@/shell/useCommand';
import { useNav } from '@/shell/useNav';
import { CustomerForm } from './CustomerForm';
import { CARDS_PER_PAGE, SORT_OPTIONS, avatarGradient, pageOf, sortCustomers, toListCustomer, totalOf, type CustomerRecord, type ListCustomer, type SortOrder } from '@/features/customer/customerView';

/** The most customers one load reads: the command's largest page. */
const LOAD_LIMIT = 100;
const NO_CUSTOMERS: ListCustomer[] = [];
// The level choices of the filter, from the highest level down.
const FILTER_LEVELS = [...LEVEL_OPTIONS].reverse();

function CustomerCard({ c, canSeePhone, onOpen }: { c: ListCustomer; canSeePhone: boolean; onOpen: () => void }) {
  const colors = useBeautyColors();
  const [hover, setHover] = useState(false);
  const soon = isBirthdaySoon(c.birthday);
  return (
    <div
      className="customer-card"
      data-id={c.id}
      onClick={onOpen}
      onMouseEnter={() => setHover(true)}
      onMouseLeave={() => setHover(false)}
      style={{
        background: colors.surface,
        border: `1px solid ${hover ? colors.roseGold : colors.borderColor}`,
        transform: hover ? 'translateY(-1px)' : undefined,
        borderRadius: 12,
        padding: 12,
        cursor: 'pointer',
        transition: 'all .2s',
      }}
    >
      <div style={{ display: 'flex', alignItems: 'center', gap: 8 }}>
        <div style={{ width: 36, height: 36, borderRadius: '50%', background: avatarGradient(c.name), color: '#fff', fontWeight: 700, display: 'flex', alignItems: 'center', justifyContent: 'center', flex: 'none' }}>
          {c.name.charAt(0)}
        </div>
        <div style={{ minWidth: 0, flex: 1 }}>
          <div style={{ display: 'flex', alignItems: 'center', gap: 4 }}>
            <span className="customer-name" style={{ fontWeight: 600, color: colors.darkText, overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap' }}>
              {c.name}
            </span>
            <span className="customer-gender" style={{ fontSize: 12, color: colors.secondaryText }}>
              {c.genderLabel}
            </span>
            {soon && (
              <Tooltip title={`生日将至: ${c.birthday}`}>
                <GiftOutlined className="birthday-icon" style={{ color: '#EB2F96' }} />
              </Tooltip>
            )}
          </div>
          <span className="level-badge" style={{ display: 'inline-block', fontSize: 11, padding: '0 6px', borderRadius: 8, color: levelColorOf(c.levelLabel), background: levelBgOf(c.levelLabel) }}>
            {c.levelLabel}
          </span>
        </div>
      </div>
      <div style={{ display: 'flex', justifyContent: 'space-between', marginTop: 8, fontSize: 12, color: colors.secondaryText }}>
        <span>
          <PhoneOutlined /> <span className="customer-phone">{displayPhone(c.phone, canSeePhone, '')}</span>
        </span>
        <span className="customer-spending" style={{ color: colors.roseGold, fontWeight: 600 }}>
          {moneyText(c.totalSpending)}
        </span>
      </div>
    </div>
  );
}

/** The customer list: the newest customers matching the search and level, as cards. */
export default function CustomerPage() {
  const colors = useBeautyColors();
  const nav = useNav();
  useAppStore((s) => s.currentUser);
  const hasPerm = useAppStore((s) => s.hasPerm);
  const canSeePhone = hasPerm('customer.view_sensitive');
  const canCreate = hasPerm('customer.create');

  // The header's search opens this page with ?search=term.
  const [params] = useSearchParams();
  const term = params.get('search') ?? '';
  const [searchText, setSearchText] = useState(term);
  const [search, setSearch] = useState(term);
  const [level, setLevel] = useState<string | undefined>(undefined);
  const [sort, setSort] = useState<SortOrder>('birthday');
  const [page, setPage] = useState(1);
  const [formOpen, setFormOpen] = useState(false);

  // The server filters by name or phone and by level; the page sorts and pages its answer.
  const loaded = useCommand(
    async () => {
      const reply = await callCommand('get_customers', {
        page: 1,
        per_page: LOAD_LIMIT,
        search: search === '' ? undefined : search,
        member_level: level ? toLevelKey(level) : undefined,
      });
      const rows = unwrapList<CustomerRecord>(reply).map((r) => toListCustomer(r));
      return { rows, total: totalOf(reply, rows.length) };
    },
    [search, level],
    { onError: (e) => console.error('加载客户失败:', e) },
  );
  const customers = loaded.data?.rows ?? NO_CUSTOMERS;
  const total = loaded.data?.total ?? 0;
  const loading = loaded.loading;
  const load = loaded.reload;

  useEffect(() => {
    setSearchText(term);
    setSearch(term);
    setPage(1);
  }, [term]);

  const sorted = useMemo(() => sortCustomers(customers, sort), [customers, sort]);
  const shown = pageOf(sorted, page);

  return (
    <div className="customer-page">
      <div style={{ display: 'flex', justifyContent: 'space-between', alignItems: 'center', marginBottom: 16 }}>
        <div>
          <h3 style={{ margin: 0, color: colors.darkText }}>客户管理</h3>
          <div style={{ color: colors.secondaryText, fontSize: 14 }}>管理您的客户档案，洞察客户需求，提升服务品质</div>
        </div>
        {canCreate && (
          <Button type="primary" size="large" icon={<UserAddOutlined />} onClick={() => setFormOpen(true)}>
            添加客户
          </Button>
        )}
      </div>

      <div className="customer-filters" style={{ display: 'flex', gap: 12, alignItems: 'center', marginBottom: 16 }}>
        <Input.Search
          className="customer-search"
          style={{ width: 260 }}
          placeholder="搜索客户姓名 / 手机号"
          allowClear
          value={searchText}
          onChange={(e) => {
            setSearchText(e.target.value);
            if (e.target.value === '') {
              setSearch('');
              setPage(1);
            }
          }}
          onSearch={(value) => {
            setSearch(value);
            setPage(1);
          }}
        />
        <Select
          className="customer-level-filter"
          aria-label="会员等级"
          style={{ width: 140 }}
          placeholder="会员等级"
          allowClear
          value={level}
          options={FILTER_LEVELS}
          onChange={(v) => {
            setLevel(v);
            setPage(1);
          }}
        />
        <Select
          className="customer-sort"
          aria-label="排序方式"
          style={{ width: 140 }}
          placeholder="排序方式"
          value={sort}
          options={[...SORT_OPTIONS]}
          onChange={(v) => {
            setSort(v);
            setPage(1);
          }}
        />
        <span className="customer-count" style={{ marginLeft: 'auto', color: colors.secondaryText }}>
          共 {total} 位客户
        </span>
      </div>

      {loading ? (
        <div style={{ textAlign: 'center', padding: 80 }}>
          <Spin size="large" />
        </div>
      ) : sorted.length === 0 ? (
        <Empty description="暂无客户数据" />
      ) : (
        <div className="customer-grid" style={{ display: 'grid', gridTemplateColumns: 'repeat(auto-fill, minmax(220px, 1fr))', gap: 10 }}>
          {shown.rows.map((c) => (
            <CustomerCard key={c.id} c={c} canSeePhone={canSeePhone} onOpen={() => nav(`/customer/${c.id}`)} />
          ))}
        </div>
      )}
      {!loading && total > customers.length && (
        <div className="customer-more" style={{ marginTop: 12, color: colors.secondaryText, textAlign: 'center' }}>
          仅显示最近添加的 100 位客户，请搜索姓名或手机号查找其他客户
        </div>
      )}
      {!loading && shown.pages > 1 && (
        <div style={{ display: 'flex', justifyContent: 'center', marginTop: 16 }}>
          <Pagination current={shown.page} pageSize={CARDS_PER_PAGE} total={sorted.length} showQuickJumper showSizeChanger={false} onChange={setPage} />
        </div>
      )}

      <CustomerForm open={formOpen} onClose={() => setFormOpen(false)} onSaved={() => void load()} />
    </div>
  );
}
