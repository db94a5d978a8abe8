import { useEffect, useState } from 'react';
import { App as KitApp, Button, Card, Col, Divider, Form, Input, Radio, Row, Select, Space, Switch } from 'antd';
import { PrinterOutlined, SaveOutlined } from '@ant-design/icons';
import { useAppStore } from '@/shell/appStore';
import { callCommand } from '@/shell/bridge';
import { commandErrorText, unwrapObject } from '@/shell/reply';
import { useBeautyColors } from '@/shell/themeStore';
import { useCommand, useSave } from '@/shell/useCommand';
import { printerChoices, printerFormValues, printerNames, printerWrites, type PrinterFormValues } from './checkoutTabs';
import type { PrintResult } from '@/shell/records.gen';

const NO_PRINTERS: string[] = [];

/** The settings tab 打印机设置: printer, paper width, receipt texts, two switches, a test receipt. */
export function PrinterTab() {
  const colors = useBeautyColors();
  const { message } = KitApp.useApp();
  // update_setting of the printer keys, test_print and save_test_print ask settings.printer.
  const canEdit = useAppStore((s) => s.hasPerm('settings.printer'));
  const [form] = Form.useForm<PrinterFormValues>();
  const [result, setResult] = useState<PrintResult | null>(null);

  useEffect(() => form.setFieldsValue(printerFormValues(null)), [form]);
  const loadedSettings = useCommand(
    async () => {
      const s = unwrapObject(await callCommand('get_settings'));
      form.setFieldsValue(printerFormValues(s));
      return s;
    },
    [form],
    { onError: (e) => console.error('加载设置失败:', commandErrorText(e)) },
  );
  const settings = loadedSettings.data ?? null;
  const loadedPrinters = useCommand(async () => printerNames(await callCommand('list_printers')), [], {
    onError: (e) => console.error('加载打印机失败:', commandErrorText(e)),
  });
  const printers = loadedPrinters.data ?? NO_PRINTERS;

  const saving = useSave(
    async () => {
      const writes = printerWrites(form.getFieldsValue(true));
      const outcomes = await Promise.allSettled(writes.map((w) => callCommand('update_setting', w)));
      const failed = outcomes.find((o): o is PromiseRejectedResult => o.status === 'rejected');
      if (failed) throw failed.reason;
    },
    { success: '打印机设置保存成功', failure: '保存失败' },
  );

  const testing = useSave(async () => {
    const r = (await callCommand('test_print')) as PrintResult;
    setResult(r);
    if (r.success) message.success(r.message);
    else message.error(r.message || '测试失败');
  }, {});

  const savingFile = useSave(() => callCommand('save_test_print', { content: result?.content ?? '' }), { success: '已保存测试文件' });

  const s = settings ?? {};
  const text = (k: string) => (typeof s[k] === 'string' ? (s[k] as string) : '');
  const onOff = { checkedChildren: '开', unCheckedChildren: '关' };

  return (
    <Card className="printer-tab" variant="borderless" title="打印机设置" style={{ borderRadius: 16, boxShadow: colors.shadowCard }}>
      <Row gutter={24}>
        <Col span={14}>
          <Form form={form} layout="vertical">
            <Form.Item label="打印机型号" name="printerModel" extra={printers.length > 0 ? `已检测到 ${printers.length} 台打印机` : undefined}>
              <Select className="printer-model" showSearch allowClear placeholder="请选择打印机型号" options={printerChoices(printers)} />
            </Form.Item>
            <Form.Item label="纸宽" name="paperWidth">
              <Radio.Group optionType="button" options={['58mm', '80mm']} />
            </Form.Item>
            <Form.Item label="小票头部文字" name="receiptHeader">
              <Input placeholder="小票顶部显示的文字（可选）" />
            </Form.Item>
            <Form.Item label="小票尾部文字" name="receiptFooter">
              <Input placeholder="如：谢谢惠顾！" />
            </Form.Item>
            <Space size={48}>
              <Form.Item label="自动打印小票" name="autoPrint" valuePropName="checked">
                <Switch className="auto-print" {...onOff} />
              </Form.Item>
              <Form.Item label="打印结算单" name="printReceipt" valuePropName="checked">
                <Switch className="print-receipt" {...onOff} />
              </Form.Item>
            </Space>
            <Divider />
            {canEdit ? (
              <Space>
                <Button type="primary" icon={<PrinterOutlined />} loading={testing.busy} onClick={() => void testing.run()}>
                  测试打印
                </Button>
                <Button icon={<SaveOutlined />} loading={saving.busy} onClick={() => void saving.run()}>
                  保存设置
                </Button>
              </Space>
            ) : null}
          </Form>
        </Col>
        <Col span={10}>
          <Card
            className="print-preview"
            size="small"
            title="打印预览"
            style={{ border: '1px dashed #d9d9d9' }}
            extra={
              canEdit && result && result.content !== '' ? (
                <Button size="small" onClick={() => void savingFile.run()}>
                  保存文件
                </Button>
              ) : null
            }
          >
            <div
              style={{
                background: '#fff',
                borderRadius: 8,
                padding: 16,
                fontFamily: 'Courier New, monospace',
                fontSize: 12,
                lineHeight: 1.8,
                whiteSpace: 'pre-wrap',
                maxHeight: 400,
                overflowY: 'auto',
              }}
            >
              {result ? (
                <pre className="print-preview-content" style={{ margin: 0, font: 'inherit', whiteSpace: 'pre-wrap' }}>
                  {result.content}
                </pre>
              ) : (
                <div style={{ textAlign: 'center', whiteSpace: 'normal' }}>
                  <div style={{ fontWeight: 'bold', fontSize: 14 }}>{text('store_name') || '门店名称'}</div>
                  {text('store_address') ? <div>{text('store_address')}</div> : null}
                  {text('store_phone') ? <div>{text('store_phone')}</div> : null}
                  <Divider style={{ margin: '8px 0' }} />
                  <div style={{ color: colors.secondaryText }}>点击「测试打印」预览小票内容</div>
                </div>
              )}
            </div>
          </Card>
        </Col>
      </Row>
    </Card>
  );
}
