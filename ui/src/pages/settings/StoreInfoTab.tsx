import { useEffect, useState } from 'react';
import { Button, Card, Col, Divider, Form, Input, Row, Select, TimePicker, Upload } from 'antd';
import type { UploadFile } from 'antd';
import { SaveOutlined, ShopOutlined, UploadOutlined } from '@ant-design/icons';
import dayjs, { type Dayjs } from 'dayjs';
import '@/lib/format';
import { FIELD_RULES, PHONE_MAX } from '@/lib/fieldRules';
import { readAsDataUrl } from '@/lib/files';
import { useAppStore } from '@/shell/appStore';
import { callCommand } from '@/shell/bridge';
import { unwrapObject } from '@/shell/reply';
import { useCommand, useSave } from '@/shell/useCommand';
import { useBeautyColors } from '@/shell/themeStore';
import { INDUSTRY_OPTIONS, settingsWrites, valuesFromSettings } from './storeInfo';

const TIME_FORMAT = 'HH:mm';

interface FormValues {
  storeName?: string;
  industry?: string;
  address?: string;
  phone?: string;
  businessHours?: [Dayjs | null, Dayjs | null] | null;
  description?: string | null;
}

/** The settings tab 门店信息: the store's name, industry, address, phone, hours, description and logo. */
export function StoreInfoTab() {
  const colors = useBeautyColors();
  const loadStoreName = useAppStore((s) => s.loadStoreName);
  // The store's details are written with settings.store_info on the bridge.
  const canEdit = useAppStore((s) => s.hasPerm('settings.store_info'));
  const [form] = Form.useForm<FormValues>();
  const [logo, setLogo] = useState('');
  const loaded = useCommand(async () => valuesFromSettings(unwrapObject(await callCommand('get_settings'))));
  const v = loaded.data;
  // The form mounts once loading ends, with what was loaded (nothing after a failed load).
  const initial: FormValues = v
    ? {
        storeName: v.storeName,
        industry: v.industry,
        address: v.address,
        phone: v.phone,
        businessHours: v.hours ? [dayjs(v.hours[0], TIME_FORMAT), dayjs(v.hours[1], TIME_FORMAT)] : null,
        description: v.description,
      }
    : {};

  useEffect(() => {
    if (v && v.logo !== '') setLogo(v.logo);
  }, [v]);
  useEffect(() => {
    if (loaded.error !== null) console.error('加载设置失败:', loaded.error);
  }, [loaded.error]);

  const saving = useSave(
    async (writes: { key: string; value: string }[]) => {
      for (const w of writes) await callCommand('update_setting', w);
      // The side menu, the phone top bar and the window title show the new name at once.
      await loadStoreName();
    },
    { success: '门店信息保存成功', failure: '保存失败' },
  );

  const save = async () => {
    let values: FormValues;
    try {
      values = await form.validateFields();
    } catch {
      return; // the form shows the messages of its rules
    }
    const range = values.businessHours;
    const writes = settingsWrites({
      storeName: values.storeName,
      industry: values.industry,
      address: values.address,
      phone: values.phone,
      hours: range && range[0] && range[1] ? [range[0].format(TIME_FORMAT), range[1].format(TIME_FORMAT)] : null,
      description: values.description,
      logo,
    });
    await saving.run(writes);
  };

  const fileList: UploadFile[] = logo ? [{ uid: 'store-logo', name: 'logo.png', status: 'done', url: logo, thumbUrl: logo }] : [];

  return (
    <Card className="store-info-tab" variant="borderless" loading={loaded.loading} style={{ borderRadius: 16, boxShadow: colors.shadowCard }}>
      <h4 style={{ color: colors.darkText, marginBottom: 24, marginTop: 0, fontSize: 16 }}>
        <ShopOutlined style={{ color: colors.roseGold, marginRight: 8 }} />
        门店基本信息
      </h4>
      <Form form={form} layout="vertical" initialValues={initial}>
        <Row gutter={24}>
          <Col span={12}>
            <Form.Item label="门店名称" name="storeName" rules={[{ required: true, message: '请输入门店名称' }, ...FIELD_RULES.store.name]}>
              <Input placeholder="请输入门店名称" />
            </Form.Item>
          </Col>
          <Col span={12}>
            <Form.Item label="所属行业" name="industry" rules={[{ required: true, message: '请选择所属行业' }]}>
              <Select placeholder="请选择所属行业" options={INDUSTRY_OPTIONS.map((o) => ({ value: o, label: o }))} />
            </Form.Item>
          </Col>
        </Row>
        <Form.Item label="门店地址" name="address">
          <Input placeholder="请输入门店地址" />
        </Form.Item>
        <Row gutter={24}>
          <Col span={12}>
            <Form.Item label="联系电话" name="phone" rules={[...FIELD_RULES.store.phone]}>
              <Input placeholder="请输入联系电话" maxLength={PHONE_MAX} />
            </Form.Item>
          </Col>
          <Col span={12}>
            <Form.Item label="营业时间" name="businessHours">
              <TimePicker.RangePicker format={TIME_FORMAT} style={{ width: '100%' }} />
            </Form.Item>
          </Col>
        </Row>
        <Form.Item label="门店简介" name="description">
          <Input.TextArea rows={3} placeholder="请输入门店简介" />
        </Form.Item>
        <Form.Item label="门店Logo">
          <Upload
            className="store-logo-upload"
            listType="picture-card"
            maxCount={1}
            accept="image/*"
            fileList={fileList}
            disabled={!canEdit}
            beforeUpload={(file) => {
              readAsDataUrl(file).then(setLogo, (error) => console.error('读取Logo失败:', error));
              return false;
            }}
            onRemove={() => {
              setLogo('');
              return true;
            }}
          >
            {logo ? null : (
              <div>
                <UploadOutlined style={{ fontSize: 24, color: colors.roseGold }} />
                <div style={{ marginTop: 8, fontSize: 13, color: colors.secondaryText }}>上传Logo</div>
              </div>
            )}
          </Upload>
        </Form.Item>
        <Divider />
        {canEdit && (
          <Button
            type="primary"
            icon={<SaveOutlined />}
            loading={saving.busy}
            onClick={save}
            style={{ background: colors.gradientPrimary, border: 'none', borderRadius: 10, height: 42, paddingLeft: 32, paddingRight: 32 }}
          >
            保存设置
          </Button>
        )}
      </Form>
    </Card>
  );
}
