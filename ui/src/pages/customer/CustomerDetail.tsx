import { useMemo, useRef, useState } from 'react';
import { moneyText } from '@/lib/format';
import { useParams } from 'react-router-dom';
import { App as KitApp, Button, Card, Empty, Image, Modal, Spin, Table, Tabs, Tag, Timeline } from 'antd';
import {
  ArrowLeftOutlined,
  CalendarOutlined,
  CameraOutlined,
  ClockCircleOutlined,
  CrownOutlined,
  DeleteOutlined,
  EditOutlined,
  EyeOutlined,
  GiftOutlined,
  ManOutlined,
  PhoneOutlined,
  PictureOutlined,
  ShoppingOutlined,
  StarOutlined,
  UserOutlined,
  WalletOutlined,
  WomanOutlined,
} from '@ant-design/icons';
import { levelBgOf, levelColorOf } from '@/lib/memberLevels';
import { displayPhone } from '@/lib/phone';
import { useAppStore } from '@/shell/appStore';
import { callCommand } from '@/shell/bridge';
import { unwrapList } from '@/shell/reply';
import { useBeautyColors } from '@/shell/themeStore';
import { useNav } from '@/shell/useNav';
import { CustomerForm } from './CustomerForm';
import type { EditableCustomer } from '@/features/customer/customerData';
import { usePhotoUpload } from '@/features/customer/photoUpload';
import { useCommand, useSave } from '@/shell/useCommand';
import {
  appointmentItems,
  followUpItems,
  orderRows,
  thousandsText,
  toDetailView,
  yuanText,
  type CustomerRecord,
} from '@/features/customer/customerView';

interface Photo {
  id: string;
  image_data?: string | null;
  source?: string;
  created_at?: string;
  note?: string;
}

/** The failure as text: the desktop rejects with the text itself, the bridge with an Error. */
function loadErrorText(e: unknown): string {
  if (typeof e === 'string') return e;
  if (e instanceof Error) return `Error: ${e.message}`;
  return '加载客户数据失败';
}

/** The message a failure carries (bridge failures do), else none: the desktop rejects with a bare text. */
const messageOf = (e: unknown): string | undefined => (e instanceof Error && e.message ? e.message : undefined);

const listOf = async (p: Promise<unknown>): Promise<unknown[]> => {
  try {
    return unwrapList(await p);
  } catch {
    return [];
  }
};

interface Loaded {
  record: CustomerRecord | null;
  orders: unknown[];
  appointments: unknown[];
  followUps: unknown[];
  photos: Photo[];
  /** Employee names by id, for the technicians the orders record. */
  staff: Record<string, string>;
}
const NOTHING_LOADED: Loaded = { record: null, orders: [], appointments: [], followUps: [], photos: [], staff: {} };

const FOLLOW_UP_COLOURS = (colors: ReturnType<typeof useBeautyColors>): Record<string, [string, string]> => ({
  回访: [colors.roseGold, 'magenta'],
  提醒: [colors.champagne, 'orange'],
  生日: ['#EB2F96', 'pink'],
});

/** One customer: profile, figures, and the orders, appointments, follow-ups and photos. */
export default function CustomerDetail() {
  const { id = '' } = useParams();
  const colors = useBeautyColors();
  const nav = useNav();
  const { message, modal } = KitApp.useApp();
  const user = useAppStore((s) => s.currentUser);
  const hasPerm = useAppStore((s) => s.hasPerm);
  const canSeePhone = hasPerm('customer.view_sensitive');
  const canDelete = hasPerm('customer.delete');
  const canEdit = hasPerm('customer.edit');
  const canAddPhoto = hasPerm('customer.create');

  const [tab, setTab] = useState('orders');
  const [editOpen, setEditOpen] = useState(false);
  const [preview, setPreview] = useState<Photo | null>(null);
  const fileInput = useRef<HTMLInputElement>(null);

  // The profile first, then its lists; a list that fails to load shows empty.
  const loaded = useCommand(
    async (): Promise<Loaded> => {
      const record = (await callCommand('get_customer', { id })) as CustomerRecord | null;
      const [orders, appointments, followUps, photos, employees] = await Promise.all([
        listOf(callCommand('get_customer_orders', { customer_id: id })),
        listOf(callCommand('get_customer_appointments', { customer_id: id })),
        listOf(callCommand('get_customer_follow_ups', { customer_id: id })),
        listOf(callCommand('get_customer_photos', { customer_id: id })),
        listOf(callCommand('get_employees', {})),
      ]);
      const staff: Record<string, string> = {};
      for (const e of employees as { id?: unknown; name?: unknown }[]) if (typeof e.id === 'string' && typeof e.name === 'string') staff[e.id] = e.name;
      return { record, orders, appointments, followUps, photos: photos as Photo[], staff };
    },
    [id],
    { errorText: loadErrorText },
  );
  const { record, orders, appointments, followUps, photos, staff } = loaded.data ?? NOTHING_LOADED;
  const view = useMemo(() => (record ? toDetailView(record) : null), [record]);
  const { loading, error } = loaded;
  const update = (change: Partial<Loaded>) => loaded.set((shown) => ({ ...(shown ?? NOTHING_LOADED), ...change }));

  const reloadCustomer = async () => {
    try {
      const r = (await callCommand('get_customer', { id })) as CustomerRecord | null;
      if (r) update({ record: r });
    } catch {
      // the previous profile stays
    }
  };

  const reloadPhotos = async () => update({ photos: (await listOf(callCommand('get_customer_photos', { customer_id: id }))) as Photo[] });

  const photoUpload = usePhotoUpload(reloadPhotos);
  const uploading = photoUpload.busy;
  const choosePhoto = async (file: File | undefined) => {
    if (!file) return;
    await photoUpload.save(file, { customerId: id, source: 'pc', createdBy: user?.id ?? null });
    if (fileInput.current) fileInput.current.value = '';
  };

  const deletePhoto = (photo: Photo) =>
    modal.confirm({
      title: '删除照片记录',
      content: '删除后不可恢复，确定删除这张客户照片吗？',
      okText: '删除',
      okButtonProps: { danger: true },
      cancelText: '取消',
      onOk: async () => {
        try {
          await callCommand('delete_customer_photo', { photo_id: photo.id });
        } catch {
          // the confirmation stays open
          return Promise.reject();
        }
        message.success('照片已删除');
        await reloadPhotos();
      },
    });

  const deleting = useSave((customerId: string) => callCommand('delete_customer', { id: customerId }), { success: '客户已删除', failureText: (e) => messageOf(e) ?? '删除失败' });
  const deleteCustomer = () =>
    modal.confirm({
      title: '确认删除',
      content: `确定要删除客户「${view?.name ?? ''}」吗？此操作不可恢复。`,
      okText: '删除',
      okButtonProps: { danger: true },
      cancelText: '取消',
      onOk: async () => {
        if (await deleting.run(id)) nav('/customer');
      },
    });

  // One object per loaded record: the form refills itself whenever this changes.
  const editTarget = useMemo<EditableCustomer | null>(() => {
    if (!record) return null;
    const v = toDetailView(record);
    return {
      id: v.id,
      name: v.name,
      phone: v.phone,
      gender: v.gender === '' ? undefined : v.gender,
      member_level: typeof record.member_level === 'string' ? record.member_level : v.levelLabel,
      birthday: v.birthday,
      notes: v.notes,
    };
  }, [record]);

  if (loading) {
    return (
      <div style={{ minHeight: 400, display: 'flex', flexDirection: 'column', alignItems: 'center', justifyContent: 'center', gap: 12 }}>
        <Spin size="large" />
        <div style={{ color: colors.secondaryText }}>加载中...</div>
      </div>
    );
  }
  if (error !== null || !view) {
    return (
      <div className="customer-missing" style={{ padding: 60 }}>
        <Empty description={error ?? '未找到该客户'}>
          <Button type="primary" onClick={() => nav('/customer')}>
            返回客户列表
          </Button>
        </Empty>
      </div>
    );
  }

  const figures = [
    { key: 'spending', icon: <ShoppingOutlined />, value: moneyText(view.totalSpending), label: '累计消费', tint: colors.roseGold },
    { key: 'visits', icon: <CalendarOutlined />, value: String(view.visitCount), label: '消费次数', tint: '#1890FF' },
    { key: 'average', icon: <StarOutlined />, value: `¥${view.averageOrder}`, label: '平均客单价', tint: '#FA8C16' },
    { key: 'balance', icon: <WalletOutlined />, value: yuanText(view.balance), label: '剩余储值', tint: '#52C41A' },
    { key: 'points', icon: <CrownOutlined />, value: thousandsText(view.points), label: '积分余额', tint: '#722ED1' },
  ];
  const followColours = FOLLOW_UP_COLOURS(colors);

  const orderTab = (
    <Table
      className="customer-orders"
      size="small"
      rowKey="key"
      pagination={{ pageSize: 6 }}
      dataSource={orderRows(orders, staff)}
      columns={[
        { title: '日期', dataIndex: 'date' },
        { title: '消费项目', dataIndex: 'items' },
        { title: '金额', dataIndex: 'amount', render: (v: number) => yuanText(v) },
        { title: '技师', dataIndex: 'technician' },
        {
          title: '状态',
          dataIndex: 'statusText',
          render: (t: string, r) => <Tag color={r.status === 'completed' ? 'success' : 'processing'}>{t}</Tag>,
        },
      ]}
    />
  );

  const appts = appointmentItems(appointments);
  const appointmentTab =
    appts.length === 0 ? (
      <Empty description="暂无预约记录" />
    ) : (
      <Timeline
        className="customer-appointments"
        items={appts.map((a) => {
          const pending = a.status === 'pending';
          return {
            key: a.key,
            color: pending ? colors.warningOrange : colors.roseGold,
            children: (
              <div className="appointment-item" style={{ background: pending ? '#FFFBE6' : '#FAFAFA', border: `1px solid ${pending ? '#FFE58F' : '#FAFAFA'}`, borderRadius: 8, padding: '8px 12px' }}>
                <div style={{ display: 'flex', justifyContent: 'space-between' }}>
                  <strong>{a.service}</strong>
                  {a.status === 'completed' ? <Tag color="success">已完成</Tag> : pending ? <Tag color="warning">待确认</Tag> : <Tag>{a.status}</Tag>}
                </div>
                <div style={{ display: 'flex', gap: 16, fontSize: 12, color: colors.secondaryText, marginTop: 4 }}>
                  <span>
                    <ClockCircleOutlined /> {a.time}
                  </span>
                  <span>
                    <UserOutlined /> {a.technician}
                  </span>
                  <span>
                    <CalendarOutlined /> {a.duration}
                  </span>
                </div>
              </div>
            ),
          };
        })}
      />
    );

  const follows = followUpItems(followUps);
  const followUpTab =
    follows.length === 0 ? (
      <Empty description="暂无跟进记录" />
    ) : (
      <Timeline
        className="customer-follow-ups"
        items={follows.map((f) => {
          const [dot, tag] = followColours[f.type] ?? [colors.secondaryText, 'default'];
          return {
            key: f.key,
            color: dot,
            children: (
              <div>
                <div style={{ display: 'flex', justifyContent: 'space-between' }}>
                  <span>
                    <Tag color={tag}>{f.type}</Tag> {f.date}
                  </span>
                  {f.operator !== '' && <span style={{ color: colors.secondaryText }}>操作人: {f.operator}</span>}
                </div>
                <div style={{ marginTop: 4 }}>{f.content}</div>
              </div>
            ),
          };
        })}
      />
    );

  const photoTab = (
    <div className="customer-photos">
      <div style={{ display: 'flex', justifyContent: 'space-between', alignItems: 'center', marginBottom: 16 }}>
        <div>
          <div style={{ fontWeight: 600, color: colors.darkText }}>客户拍照记录</div>
          <div style={{ fontSize: 12, color: colors.secondaryText }}>保存护理前后、皮肤状态或效果对比照片，后续可随时回看。</div>
        </div>
        {canAddPhoto && (
          <Button type="primary" icon={<CameraOutlined />} loading={uploading} onClick={() => fileInput.current?.click()}>
            添加照片
          </Button>
        )}
        <input ref={fileInput} className="photo-input" type="file" accept="image/*" style={{ display: 'none' }} onChange={(e) => void choosePhoto(e.target.files?.[0])} />
      </div>
      {photos.length === 0 ? (
        <Empty description="暂无拍照记录" />
      ) : (
        <div style={{ display: 'grid', gridTemplateColumns: 'repeat(auto-fill, minmax(180px, 1fr))', gap: 16 }}>
          {photos.map((p) => (
            <div key={p.id} className="photo-card" data-id={p.id} style={{ border: `1px solid ${colors.borderColor}`, borderRadius: 10, overflow: 'hidden' }}>
              <div
                className="photo-image"
                style={{ height: 150, background: '#f5f5f5', display: 'flex', alignItems: 'center', justifyContent: 'center', cursor: p.image_data ? 'pointer' : 'default' }}
                onClick={() => p.image_data && setPreview(p)}
              >
                {p.image_data ? <img src={p.image_data} alt="" style={{ width: '100%', height: '100%', objectFit: 'cover' }} /> : <PictureOutlined style={{ fontSize: 32, color: '#bbb' }} />}
              </div>
              <div style={{ padding: 8 }}>
                <div style={{ display: 'flex', alignItems: 'center', justifyContent: 'space-between' }}>
                  <Tag className="photo-source" color={p.source === 'mobile' ? 'blue' : undefined}>
                    {p.source === 'mobile' ? '移动端' : 'PC端'}
                  </Tag>
                  <span>
                    <Button size="small" type="text" icon={<EyeOutlined />} aria-label="查看" onClick={() => p.image_data && setPreview(p)} />
                    {canDelete && <Button className="photo-delete" size="small" type="text" danger icon={<DeleteOutlined />} aria-label="删除照片" onClick={() => deletePhoto(p)} />}
                  </span>
                </div>
                <div style={{ fontSize: 12, color: colors.secondaryText }}>{p.created_at ? p.created_at.slice(0, 16) : '-'}</div>
                {p.note && <div style={{ fontSize: 12 }}>{p.note}</div>}
              </div>
            </div>
          ))}
        </div>
      )}
    </div>
  );

  return (
    <div className="customer-detail">
      <div style={{ display: 'flex', justifyContent: 'space-between', marginBottom: 16 }}>
        <Button type="link" icon={<ArrowLeftOutlined />} onClick={() => nav('/customer')} style={{ paddingLeft: 0 }}>
          返回客户列表
        </Button>
        <span style={{ display: 'flex', gap: 8 }}>
          {canEdit && (
            <Button icon={<EditOutlined />} onClick={() => setEditOpen(true)}>
              编辑
            </Button>
          )}
          {canDelete && (
            <Button className="customer-delete" danger icon={<DeleteOutlined />} onClick={deleteCustomer}>
              删除
            </Button>
          )}
        </span>
      </div>

      <Card className="customer-profile" variant="borderless" style={{ borderRadius: 16, boxShadow: colors.shadowCard, marginBottom: 16 }}>
        <div style={{ display: 'flex', gap: 20, alignItems: 'center' }}>
          <div style={{ width: 72, height: 72, borderRadius: 16, background: 'linear-gradient(135deg, #B76E79, #D4A0A7)', color: '#fff', fontSize: 28, fontWeight: 700, display: 'flex', alignItems: 'center', justifyContent: 'center' }}>
            {view.name.charAt(0)}
          </div>
          <div style={{ flex: 1 }}>
            <div style={{ display: 'flex', alignItems: 'center', gap: 10 }}>
              <span className="profile-name" style={{ fontSize: 24, fontWeight: 700, color: colors.darkText }}>
                {view.name}
              </span>
              <span className="level-badge" style={{ fontSize: 12, padding: '2px 8px', borderRadius: 8, color: levelColorOf(view.levelLabel), background: levelBgOf(view.levelLabel) }}>
                {view.levelLabel}
              </span>
              {view.genderLabel === '女' ? <WomanOutlined className="gender-female" style={{ color: '#EB2F96' }} /> : <ManOutlined className="gender-male" style={{ color: '#1890FF' }} />}
            </div>
            <div style={{ display: 'flex', gap: 20, marginTop: 8, color: colors.secondaryText }}>
              <span>
                <PhoneOutlined /> <span className="profile-phone">{displayPhone(view.phone, canSeePhone)}</span>
              </span>
              <span>
                <CalendarOutlined /> <span className="profile-birthday">{view.birthday}</span>
              </span>
              <span>
                <GiftOutlined /> 入会 {view.memberSince}
              </span>
            </div>
            <div style={{ display: 'flex', gap: 6, marginTop: 8 }}>
              {view.tags.map((t) => (
                <span
                  key={t}
                  className="profile-tag"
                  style={
                    t === 'VIP'
                      ? { color: '#fff', background: 'linear-gradient(135deg, #B76E79, #D4A574)', padding: '0 10px', borderRadius: 10, fontSize: 12 }
                      : { color: colors.roseGold, background: colors.softPink, padding: '0 10px', borderRadius: 10, fontSize: 12 }
                  }
                >
                  {t}
                </span>
              ))}
            </div>
          </div>
          {view.aiScore !== null && (
            <div className="ai-score" style={{ textAlign: 'center', padding: '8px 20px', borderRadius: 12, background: colors.softPink }}>
              <div style={{ fontSize: 12, color: colors.secondaryText }}>AI 客户评分</div>
              <div style={{ fontSize: 32, fontWeight: 700, background: colors.gradientPrimary, WebkitBackgroundClip: 'text', WebkitTextFillColor: 'transparent' }}>{view.aiScore}</div>
              <div style={{ fontSize: 12, color: colors.secondaryText }}>优质客户</div>
            </div>
          )}
        </div>
      </Card>

      <div className="customer-figures" style={{ display: 'grid', gridTemplateColumns: 'repeat(5, 1fr)', gap: 12, marginBottom: 16 }}>
        {figures.map((f) => (
          <Card key={f.key} className={`figure-${f.key}`} variant="borderless" size="small" style={{ borderRadius: 12, boxShadow: colors.shadowCard }}>
            <div style={{ display: 'flex', gap: 10, alignItems: 'center' }}>
              <span style={{ width: 36, height: 36, borderRadius: 8, background: `${f.tint}1A`, color: f.tint, display: 'flex', alignItems: 'center', justifyContent: 'center', fontSize: 18 }}>{f.icon}</span>
              <div>
                <div className="figure-value" style={{ fontSize: 18, fontWeight: 700, color: colors.darkText }}>
                  {f.value}
                </div>
                <div style={{ fontSize: 12, color: colors.secondaryText }}>{f.label}</div>
              </div>
            </div>
          </Card>
        ))}
      </div>

      <Card variant="borderless" style={{ borderRadius: 16, boxShadow: colors.shadowCard }}>
        <Tabs
          activeKey={tab}
          onChange={setTab}
          items={[
            { key: 'orders', label: '消费记录', children: orderTab },
            { key: 'appointments', label: '预约记录', children: appointmentTab },
            { key: 'followUps', label: '跟进记录', children: followUpTab },
            { key: 'photos', label: '拍照记录', children: photoTab },
          ]}
        />
      </Card>

      <Modal title="客户照片" open={preview !== null} width={820} footer={null} onCancel={() => setPreview(null)}>
        {preview?.image_data && (
          <div style={{ background: '#111', display: 'flex', justifyContent: 'center' }}>
            <Image preview={false} src={preview.image_data} style={{ maxHeight: '78vh', objectFit: 'contain' }} />
          </div>
        )}
      </Modal>

      <CustomerForm
        open={editOpen}
        onClose={() => setEditOpen(false)}
        onSaved={() => void reloadCustomer()}
        customer={editTarget}
      />
    </div>
  );
}
