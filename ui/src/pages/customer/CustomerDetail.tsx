import { useState } from 'react';
import { useParams } from 'react-router-dom';
import { Button, Card, Empty, Spin, Tabs } from 'antd';
import { ArrowLeftOutlined, DeleteOutlined, EditOutlined } from '@ant-design/icons';
import { useAppStore } from '@/shell/appStore';
import { useBeautyColors } from '@/shell/themeStore';
import { useNav } from '@/shell/useNav';
import { CustomerForm } from './CustomerForm';
import { CustomerAppointments, CustomerFollowUps, CustomerOrders } from './CustomerHistory';
import { CustomerPhotos } from './CustomerPhotos';
import { CustomerFigures, CustomerProfile } from './CustomerProfile';
import { useCustomerDetail } from './useCustomerDetail';

/** One customer: profile, figures, and the orders, appointments, follow-ups and photos. */
export default function CustomerDetail() {
  const { id = '' } = useParams();
  const colors = useBeautyColors();
  const nav = useNav();
  const hasPerm = useAppStore((s) => s.hasPerm);
  const canDelete = hasPerm('customer.delete');
  const canEdit = hasPerm('customer.edit');

  const [tab, setTab] = useState('orders');
  const [editOpen, setEditOpen] = useState(false);
  const detail = useCustomerDetail(id, () => nav('/customer'));
  const { view, loading, error } = detail;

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
            <Button className="customer-delete" danger icon={<DeleteOutlined />} onClick={detail.deleteCustomer}>
              删除
            </Button>
          )}
        </span>
      </div>

      <CustomerProfile view={view} />
      <CustomerFigures view={view} />

      <Card variant="borderless" style={{ borderRadius: 16, boxShadow: colors.shadowCard }}>
        <Tabs
          activeKey={tab}
          onChange={setTab}
          items={[
            { key: 'orders', label: '消费记录', children: <CustomerOrders orders={detail.orders} staff={detail.staff} /> },
            { key: 'appointments', label: '预约记录', children: <CustomerAppointments appointments={detail.appointments} /> },
            { key: 'followUps', label: '跟进记录', children: <CustomerFollowUps followUps={detail.followUps} /> },
            {
              key: 'photos',
              label: '拍照记录',
              children: <CustomerPhotos customerId={id} photos={detail.photos} onChanged={detail.reloadPhotos} onDelete={detail.deletePhoto} />,
            },
          ]}
        />
      </Card>

      <CustomerForm open={editOpen} onClose={() => setEditOpen(false)} onSaved={() => void detail.reloadCustomer()} customer={detail.editTarget} />
    </div>
  );
}
