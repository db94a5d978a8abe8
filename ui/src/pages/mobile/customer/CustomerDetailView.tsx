import { useRef, useState } from 'react';
import { App as KitApp, Button, Card, Modal, Tag } from 'antd';
import { CameraOutlined, DeleteOutlined, EditOutlined, EyeOutlined, PictureOutlined } from '@ant-design/icons';
import { displayPhone } from '@/lib/phone';
import { BackButton } from '@/shell/BackButton';
import { useAppStore } from '@/shell/appStore';
import { callCommand } from '@/shell/bridge';
import type { CustomerPhoto } from '@/shell/records.gen';
import { useSave } from '@/shell/useCommand';
import { useBeautyColors } from '@/shell/themeStore';
import { PHOTO_LOST_TEXT, usePhotoUpload } from '@/features/customer/photoUpload';
import { LostAnswerNotice } from '@/lib/LostAnswerNotice';
import { moneyText } from '@/lib/format';
import type { ListCustomer } from '@/features/customer/customerView';
import { shortLevel } from './mobileCustomers';

interface Props {
  customer: ListCustomer;
  photos: CustomerPhoto[];
  canSeePhone: boolean;
  onBack: () => void;
  onEdit: () => void;
  onDeleted: () => void;
  onPhotosChanged: () => Promise<void>;
}

/** One customer on the phone: figures, contact data, notes and the photos taken. */
export function CustomerDetailView({ customer: c, photos, canSeePhone, onBack, onEdit, onDeleted, onPhotosChanged }: Props) {
  const colors = useBeautyColors();
  // Editing, deleting and adding a photo each show only with the key the bridge checks.
  const hasPerm = useAppStore((st) => st.hasPerm);
  const mayEdit = hasPerm('customer.edit');
  const mayDelete = hasPerm('customer.delete');
  const mayAddPhoto = hasPerm('customer.create');
  const { modal } = KitApp.useApp();
  const userId = useAppStore((s) => s.currentUser?.id ?? null);
  const photoUpload = usePhotoUpload(onPhotosChanged);
  const saving = photoUpload.busy;
  const [preview, setPreview] = useState<CustomerPhoto | null>(null);
  const fileInput = useRef<HTMLInputElement>(null);
  const level = shortLevel(c.level);

  const takePhoto = async (file: File | undefined) => {
    if (!file) return;
    await photoUpload.save(file, { customerId: c.id, source: 'mobile', createdBy: userId });
    if (fileInput.current) fileInput.current.value = '';
  };

  const deleting = useSave((id: string) => callCommand('delete_customer', { id }), { success: '客户已删除', failure: '删除失败' });
  const confirmDelete = () =>
    modal.confirm({
      title: '确认删除',
      content: '删除后不可恢复，确认删除该客户？',
      okText: '删除',
      okButtonProps: { danger: true },
      cancelText: '取消',
      onOk: async () => {
        if (await deleting.run(c.id)) onDeleted();
      },
    });

  const row = (label: string, value: string) => (
    <div style={{ display: 'flex', justifyContent: 'space-between', padding: '8px 0' }}>
      <span style={{ color: colors.secondaryText }}>{label}</span>
      <span className="detail-value">{value}</span>
    </div>
  );

  return (
    <div className="mobile-customer-detail">
      <div style={{ background: colors.gradientPrimary, color: '#fff', padding: '12px 16px 20px' }}>
        <div style={{ display: 'flex', alignItems: 'center', justifyContent: 'space-between' }}>
          <BackButton variant="mobile" onClick={onBack} />
          <span style={{ fontSize: 17, fontWeight: 600 }}>客户详情</span>
          <span style={{ display: 'flex', gap: 8 }}>
            {mayEdit && <Button className="customer-edit" shape="circle" icon={<EditOutlined />} aria-label="编辑" onClick={onEdit} />}
            {mayDelete && <Button className="customer-delete" shape="circle" danger icon={<DeleteOutlined />} aria-label="删除" style={{ background: '#fff1f0' }} onClick={confirmDelete} />}
          </span>
        </div>
        <div style={{ display: 'flex', alignItems: 'center', gap: 12, marginTop: 16 }}>
          <div style={{ width: 56, height: 56, borderRadius: '50%', background: 'rgba(255,255,255,0.25)', display: 'flex', alignItems: 'center', justifyContent: 'center', fontSize: 24, fontWeight: 700 }}>
            {c.name.charAt(0)}
          </div>
          <div>
            <div className="detail-name" style={{ fontSize: 22, fontWeight: 800 }}>
              {c.name}
            </div>
            <Tag className="detail-level" color={level.color}>
              {level.label}
            </Tag>
            <Tag className="detail-gender">{c.genderLabel}</Tag>
          </div>
        </div>
      </div>

      <div style={{ padding: 12, display: 'flex', flexDirection: 'column', gap: 12 }}>
        <div style={{ display: 'flex', gap: 12 }}>
          <Card size="small" style={{ flex: 1, textAlign: 'center' }}>
            <div className="detail-spending" style={{ fontSize: 20, fontWeight: 700, color: colors.roseGold }}>
              {moneyText(c.totalSpending)}
            </div>
            <div style={{ color: colors.secondaryText }}>累计消费</div>
          </Card>
          <Card size="small" style={{ flex: 1, textAlign: 'center' }}>
            <div className="detail-visits" style={{ fontSize: 20, fontWeight: 700 }}>
              {c.visitCount}次
            </div>
            <div style={{ color: colors.secondaryText }}>到访次数</div>
          </Card>
        </div>
        <Card size="small" className="detail-contact">
          {row('手机号', displayPhone(c.phone, canSeePhone, '-'))}
          {row('生日', c.birthday || '-')}
          {row('最近到访', c.lastVisit || '-')}
        </Card>
        {c.notes !== '' && (
          <Card size="small" title="备注" className="detail-notes">
            {c.notes}
          </Card>
        )}
        <Card size="small" className="detail-photos">
          <div style={{ display: 'flex', justifyContent: 'space-between', alignItems: 'center', marginBottom: 12 }}>
            <div>
              <div style={{ fontWeight: 600 }}>拍照记录</div>
              <div style={{ fontSize: 12, color: colors.secondaryText }}>护理前后照片，方便后期对比</div>
            </div>
            {mayAddPhoto && (
              <Button className="photo-take" type="primary" icon={<CameraOutlined />} loading={saving} onClick={() => !saving && fileInput.current?.click()}>
                {saving ? '保存中' : '拍照'}
              </Button>
            )}
            <input ref={fileInput} className="photo-input" type="file" accept="image/*" capture="environment" style={{ display: 'none' }} onChange={(e) => void takePhoto(e.target.files?.[0])} />
          </div>
          <LostAnswerNotice state={photoUpload.held} text={PHOTO_LOST_TEXT} onRetry={photoUpload.retry} />
          {photos.length === 0 ? (
            <div style={{ border: `1px dashed ${colors.borderColor}`, borderRadius: 10, padding: 24, textAlign: 'center', color: colors.secondaryText }}>
              <PictureOutlined style={{ fontSize: 28 }} />
              <div>暂无照片记录</div>
            </div>
          ) : (
            <div style={{ display: 'grid', gridTemplateColumns: '1fr 1fr', gap: 10 }}>
              {photos.map((p) => (
                <div key={p.id} className="mobile-photo" data-id={p.id} style={{ border: `1px solid ${colors.borderColor}`, borderRadius: 10, overflow: 'hidden' }}>
                  <div style={{ height: 112, display: 'flex', alignItems: 'center', justifyContent: 'center', background: '#fafafa' }} onClick={() => p.image_data && setPreview(p)}>
                    {p.image_data ? <img src={p.image_data} alt="" style={{ width: '100%', height: 112, objectFit: 'cover' }} /> : <PictureOutlined style={{ fontSize: 28 }} />}
                  </div>
                  <div style={{ display: 'flex', justifyContent: 'space-between', padding: '4px 8px', fontSize: 12 }}>
                    <span>{p.created_at ? p.created_at.slice(0, 10) : '-'}</span>
                    <EyeOutlined onClick={() => setPreview(p)} />
                  </div>
                </div>
              ))}
            </div>
          )}
        </Card>
      </div>

      <Modal open={preview !== null} onCancel={() => setPreview(null)} footer={null} centered width="96%" styles={{ body: { background: '#111', padding: 8, textAlign: 'center' } }}>
        {preview?.image_data && <img src={preview.image_data} alt="" style={{ maxWidth: '100%', maxHeight: '82vh', objectFit: 'contain' }} />}
      </Modal>
    </div>
  );
}
