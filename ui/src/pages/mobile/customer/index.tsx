// The customer tab on phones and tablets: a searched list by the coming birthday, a detail view
// with photos taken on the device, and the add and edit dialog. The bridge decides who may write.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { App as KitApp, Button, Empty, Input, Spin, Tag } from 'antd';
import { PhoneOutlined, PlusOutlined, SearchOutlined } from '@ant-design/icons';
import { isBirthdaySoon } from '@/lib/greeting';
import { displayPhone } from '@/lib/phone';
import { pressable } from '@/lib/pressable';
import { useAppStore } from '@/shell/appStore';
import { callCommand } from '@/shell/bridge';
import type { CustomerPhoto } from '@/shell/records.gen';
import { unwrapList } from '@/shell/reply';
import { useBeautyColors } from '@/shell/themeStore';
import { useCommand } from '@/shell/useCommand';
import { moneyText } from '@/lib/format';
import { toListCustomer, type CustomerRecord, type ListCustomer } from '@/features/customer/customerView';
import { CustomerDetailView } from './CustomerDetailView';
import { CustomerDialog } from './CustomerDialog';
import { shortLevel, shownCustomers } from './mobileCustomers';

/** How long typing rests before the text also searches the whole store. */
const SEARCH_PAUSE_MS = 400;
const NO_CUSTOMERS: ListCustomer[] = [];

export default function ListCustomers() {
  const colors = useBeautyColors();
  const { message } = KitApp.useApp();
  useAppStore((s) => s.currentUser);
  const canSeePhone = useAppStore((s) => s.hasPerm)('customer.view_sensitive');
  const mayAdd = useAppStore((s) => s.hasPerm)('customer.create');
  const [search, setSearch] = useState('');
  const [selected, setSelected] = useState<ListCustomer | null>(null);
  const [photos, setPhotos] = useState<CustomerPhoto[]>([]);
  const [dialogOpen, setDialogOpen] = useState(false);
  const [editing, setEditing] = useState<ListCustomer | null>(null);
  // The text the list was last asked for: the typed one after a pause.
  const [query, setQuery] = useState('');

  const loaded = useCommand(
    async () => {
      const args = query === '' ? { page: 1, perPage: 50 } : { page: 1, perPage: 50, search: query };
      return unwrapList<CustomerRecord>(await callCommand('get_customers', args)).map((r) => toListCustomer(r, 'phone'));
    },
    [query],
    {
      onError: (e) => {
        console.error('加载客户失败:', e);
        message.error('加载客户列表失败，请下拉刷新重试');
      },
    },
  );
  const customers = loaded.data ?? NO_CUSTOMERS;
  const loading = loaded.loading;

  // The first load at once; a typed text after a pause (the shown list narrows meanwhile).
  const first = useRef(true);
  useEffect(() => {
    if (first.current) {
      first.current = false;
      return;
    }
    const timer = setTimeout(() => setQuery(search), SEARCH_PAUSE_MS);
    return () => clearTimeout(timer);
  }, [search]);

  // Again for the text as typed now.
  const reload = () => {
    if (search === query) void loaded.reload();
    else setQuery(search);
  };

  const loadPhotos = useCallback(async (id: string) => {
    try {
      setPhotos(unwrapList<CustomerPhoto>(await callCommand('get_customer_photos', { customer_id: id })));
    } catch {
      setPhotos([]);
    }
  }, []);

  const open = (c: ListCustomer) => {
    setSelected(c);
    setPhotos([]);
    void loadPhotos(c.id);
  };
  const back = () => {
    setSelected(null);
    setPhotos([]);
  };

  const shown = useMemo(() => shownCustomers(customers, search), [customers, search]);

  const dialog = (
    <CustomerDialog
      open={dialogOpen}
      customer={editing}
      canSeePhone={canSeePhone}
      onClose={() => {
        setDialogOpen(false);
        setEditing(null);
      }}
      onSaved={reload}
    />
  );

  if (selected) {
    return (
      <>
        <CustomerDetailView
          customer={selected}
          photos={photos}
          canSeePhone={canSeePhone}
          onBack={back}
          onEdit={() => {
            setEditing(selected);
            setDialogOpen(true);
          }}
          onDeleted={() => {
            back();
            reload();
          }}
          onPhotosChanged={() => loadPhotos(selected.id)}
        />
        {dialog}
      </>
    );
  }

  return (
    <div className="mobile-customers" style={{ padding: 12 }}>
      <div style={{ display: 'flex', justifyContent: 'space-between', alignItems: 'center', marginBottom: 12 }}>
        <div>
          <div style={{ fontSize: 18, fontWeight: 700, color: colors.darkText }}>客户管理</div>
          <div className="customer-count" style={{ fontSize: 12, color: colors.secondaryText }}>
            {shown.length} 位客户
          </div>
        </div>
        {mayAdd && (
          <Button
            className="customer-add"
            type="primary"
            icon={<PlusOutlined />}
            onClick={() => {
              setEditing(null);
              setDialogOpen(true);
            }}
          >
            添加客户
          </Button>
        )}
      </div>
      <Input className="customer-search" prefix={<SearchOutlined />} placeholder="搜索姓名或电话" allowClear value={search} onChange={(e) => setSearch(e.target.value)} style={{ marginBottom: 12 }} />
      {loading && customers.length === 0 ? (
        <div style={{ padding: 40, textAlign: 'center' }}>
          <Spin />
        </div>
      ) : shown.length === 0 ? (
        <Empty description="暂无客户" />
      ) : (
        <div style={{ display: 'flex', flexDirection: 'column', gap: 10 }}>
          {shown.map((c) => {
            const level = shortLevel(c.level);
            return (
              <div
                key={c.id}
                className="mobile-customer-card"
                data-id={c.id}
                {...pressable(() => open(c))}
                style={{ display: 'flex', alignItems: 'center', gap: 10, padding: 12, borderRadius: 12, background: colors.surface, border: `1px solid ${colors.borderColor}` }}
              >
                <div style={{ width: 40, height: 40, borderRadius: 12, background: colors.gradientPrimary, color: '#fff', fontWeight: 700, display: 'flex', alignItems: 'center', justifyContent: 'center', flex: 'none' }}>
                  {c.name.charAt(0)}
                </div>
                <div style={{ flex: 1, minWidth: 0 }}>
                  <div style={{ display: 'flex', alignItems: 'center', gap: 6 }}>
                    <span className="customer-name" style={{ fontWeight: 700 }}>
                      {c.name}
                    </span>
                    <Tag className="customer-level" color={level.color} style={{ marginInlineEnd: 0 }}>
                      {level.label}
                    </Tag>
                    {isBirthdaySoon(c.birthday) && (
                      <Tag className="customer-birthday" color="#ff4d4f" style={{ marginInlineEnd: 0 }}>
                        生日
                      </Tag>
                    )}
                  </div>
                  <div style={{ fontSize: 12, color: colors.secondaryText, marginTop: 4 }}>
                    <PhoneOutlined /> <span className="customer-phone">{displayPhone(c.phone, canSeePhone)}</span>
                    <span style={{ marginLeft: 8 }}>{c.visitCount}次到访</span>
                  </div>
                </div>
                <div className="customer-spending" style={{ fontWeight: 700, color: colors.roseGold }}>
                  {moneyText(c.totalSpending)}
                </div>
              </div>
            );
          })}
        </div>
      )}
      {dialog}
    </div>
  );
}
