import { useRef, useState } from 'react';
import { Button, Empty, Image, Modal, Tag } from 'antd';
import { CameraOutlined, DeleteOutlined, EyeOutlined, PictureOutlined } from '@ant-design/icons';
import { useAppStore } from '@/shell/appStore';
import { useBeautyColors } from '@/shell/themeStore';
import { usePhotoUpload } from '@/features/customer/photoUpload';
import type { CustomerPhoto } from '@/shell/records.gen';

/** The customer's photo records: adding one (customer.create), viewing, deleting (customer.delete). */
export function CustomerPhotos(props: { customerId: string; photos: CustomerPhoto[]; onChanged: () => Promise<void>; onDelete: (p: CustomerPhoto) => void }) {
  const { customerId, photos, onChanged, onDelete } = props;
  const colors = useBeautyColors();
  const user = useAppStore((s) => s.currentUser);
  const hasPerm = useAppStore((s) => s.hasPerm);
  const canDelete = hasPerm('customer.delete');
  const canAddPhoto = hasPerm('customer.create');
  const [preview, setPreview] = useState<CustomerPhoto | null>(null);
  const fileInput = useRef<HTMLInputElement>(null);

  const photoUpload = usePhotoUpload(onChanged);
  const choosePhoto = async (file: File | undefined) => {
    if (!file) return;
    await photoUpload.save(file, { customerId, source: 'pc', createdBy: user?.id ?? null });
    if (fileInput.current) fileInput.current.value = '';
  };

  return (
    <div className="customer-photos">
      <div style={{ display: 'flex', justifyContent: 'space-between', alignItems: 'center', marginBottom: 16 }}>
        <div>
          <div style={{ fontWeight: 600, color: colors.darkText }}>客户拍照记录</div>
          <div style={{ fontSize: 12, color: colors.secondaryText }}>保存护理前后、皮肤状态或效果对比照片，后续可随时回看。</div>
        </div>
        {canAddPhoto && (
          <Button type="primary" icon={<CameraOutlined />} loading={photoUpload.busy} onClick={() => fileInput.current?.click()}>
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
                    {canDelete && <Button className="photo-delete" size="small" type="text" danger icon={<DeleteOutlined />} aria-label="删除照片" onClick={() => onDelete(p)} />}
                  </span>
                </div>
                <div style={{ fontSize: 12, color: colors.secondaryText }}>{p.created_at ? p.created_at.slice(0, 16) : '-'}</div>
                {p.note && <div style={{ fontSize: 12 }}>{p.note}</div>}
              </div>
            </div>
          ))}
        </div>
      )}
      <Modal title="客户照片" open={preview !== null} width={820} footer={null} onCancel={() => setPreview(null)}>
        {preview?.image_data && (
          <div style={{ background: '#111', display: 'flex', justifyContent: 'center' }}>
            <Image preview={false} src={preview.image_data} style={{ maxHeight: '78vh', objectFit: 'contain' }} />
          </div>
        )}
      </Modal>
    </div>
  );
}
