// The phone's customer module: memory and tags with the AI analysis and the record dialog, the
// upsell suggestions, the store's customer forecast and the service-record extraction.
import { useEffect, useRef, useState } from 'react';
import { Input, Modal, Tabs } from 'antd';
import { BarChartOutlined, EditOutlined, FileSearchOutlined, RiseOutlined, ShoppingOutlined } from '@ant-design/icons';
import dayjs from 'dayjs';
import { extractContentText, parseAiJson } from '@/lib/platformSpecs';
import { parseMemoryBank } from '@/features/ai/memory';
import { reloadCustomer } from '@/features/customer/loaders';
import type { CustomerRecord } from '@/features/customer/records';
import { useAppStore } from '@/shell/appStore';
import { callCommand } from '@/shell/bridge';
import { unwrapPage } from '@/shell/reply';
import { useBeautyColors } from '@/shell/themeStore';
import { useSave } from '@/shell/useCommand';
import { ActionButton, CustomerCard, CustomerPicker, PhoneCard, phoneFailureText, PlainText, usePhoneRun, usePhoneToasts } from './parts';
import { appendMemoryRecord, isObj, readExtraction, readForecast, readUpsell, replyText, storedTagLists, tagListsOf, type Extraction, type Forecast, type UpsellResult } from './mobileAi';
import { AnalysisCard, ForecastCard, TagChips } from './CustomerCards';

type Tab = 'insight' | 'upsell' | 'forecast' | 'extract';

/** The memory bank as stored now: the bridge's single customer lacks it, its list row has it. */
async function currentBank(c: CustomerRecord): Promise<string> {
  const fresh = await reloadCustomer(c.id);
  if (fresh && 'memory_bank' in fresh) return fresh.memory_bank ?? '';
  const name = fresh?.name ?? c.name ?? '';
  if (name !== '') {
    const { rows } = unwrapPage<CustomerRecord>(await callCommand('get_customers', { page: 1, perPage: 200, search: name }));
    const row = rows.find((r) => r.id === c.id);
    if (row) return row.memory_bank ?? '';
  }
  return c.memory_bank ?? '';
}

export default function CustomerModule({ customers, selected, onSelect, reloadCustomers }: { customers: CustomerRecord[]; selected: CustomerRecord | null; onSelect: (c: CustomerRecord) => void; reloadCustomers: () => Promise<void> }) {
  const colors = useBeautyColors();
  const { message } = usePhoneToasts();
  const [tab, setTab] = useState<Tab>('insight');
  // The recommendation and the forecast are sales commands; a record is a customer edit.
  const hasPerm = useAppStore((st) => st.hasPerm);
  const maySell = hasPerm('ai.sales_marketing');
  const mayRecord = hasPerm('customer.edit');
  const [analysis, setAnalysis] = useState<Record<string, unknown> | null>(null);
  const [upsell, setUpsell] = useState<UpsellResult | null>(null);
  const [forecast, setForecast] = useState<Forecast | null>(null);
  const [extraction, setExtraction] = useState<Extraction | null>(null);
  const [serviceText, setServiceText] = useState('');
  // Each tool runs on its own: different tools may wait at the same time.
  const analyzing = usePhoneRun();
  const recommending = usePhoneRun();
  const predicting = usePhoneRun();
  const extracting = usePhoneRun();
  const [dialog, setDialog] = useState(false);
  const [recordDate, setRecordDate] = useState(() => dayjs().format('YYYY-MM-DD'));
  const [project, setProject] = useState('');
  const [content, setContent] = useState('');

  const id = selected?.id ?? null;
  const first = useRef(true);
  useEffect(() => {
    if (first.current) {
      first.current = false;
      return;
    }
    setAnalysis(null);
    setUpsell(null);
    setExtraction(null);
  }, [id]);

  const analyze = () => {
    if (!selected) return void message.warning('请先选择客户');
    void analyzing.run('分析失败', async () => {
        setAnalysis(null);
        const clean = replyText(await callCommand('ai_memory_analyze', { customerId: selected.id }), 'analysis');
        const v = parseAiJson(clean);
        setAnalysis(isObj(v) ? v : { summary: extractContentText(clean) });
        await reloadCustomers();
    });
  };

  const recommend = () => {
    if (!selected) return void message.warning('请先选择客户');
    void recommending.run('推荐失败', async () => {
      setUpsell(null);
      setUpsell(readUpsell(replyText(await callCommand('ai_upsell_recommend', { customerId: selected.id }))));
    });
  };

  const predict = () =>
    void predicting.run('预测失败', async () => {
      setForecast(null);
      setForecast(readForecast(replyText(await callCommand('ai_customer_forecast', {}))));
    });

  const extract = () => {
    if (serviceText.trim() === '') return void message.warning('请输入服务记录');
    if (!selected) return void message.warning('请先选择客户');
    void extracting.run('提取失败', async () => {
        setExtraction(null);
        setExtraction(readExtraction(replyText(await callCommand('ai_service_extract', { customerId: selected.id, serviceText: serviceText.trim() }))));
        await reloadCustomers();
    });
  };

  const recording = useSave(
    async (customer: CustomerRecord) => {
      // Built on the bank as stored now, so an extraction stored meanwhile is kept.
      const bank = appendMemoryRecord(await currentBank(customer), { date: recordDate, project, content });
      await callCommand('update_customer', { id: customer.id, data: { memory_bank: bank } });
      await reloadCustomers();
      setDialog(false);
      setRecordDate(dayjs().format('YYYY-MM-DD'));
      setProject('');
      setContent('');
    },
    { success: '客户记录已保存', failureText: (e) => phoneFailureText('录入失败', e) },
  );
  const saving = recording.busy;
  const save = async () => {
    if (!selected) return void message.warning('请先选择客户');
    if (content.trim() === '') return void message.warning('请输入个性化记录内容');
    await recording.run(selected);
  };

  const entries = parseMemoryBank(selected?.memory_bank, { phone: true });
  const shownTags = analysis && 'tags' in analysis ? tagListsOf(analysis.tags) : storedTagLists(selected?.ai_tags);
  const box = { padding: '8px 10px', borderRadius: 10, background: colors.isDark ? 'rgba(255,255,255,0.04)' : '#fafafa', marginBottom: 6 };
  const grey = { fontSize: 12, color: colors.secondaryText };

  return (
    <div className="phone-customer-module">
      <Tabs
        className="phone-customer-tabs"
        size="small"
        activeKey={tab}
        onChange={(k) => setTab(k as Tab)}
        items={[
          { key: 'insight', label: '洞察' },
          ...(maySell
            ? [
                { key: 'upsell', label: '追加推荐' },
                { key: 'forecast', label: '客户预测' },
              ]
            : []),
          { key: 'extract', label: '服务记录' },
        ]}
      />
      <CustomerPicker customers={customers} selectedId={id} onSelect={onSelect} />
      {selected && <CustomerCard customer={selected} />}

      {tab === 'insight' && (
        <div className="phone-insight">
          <div style={{ display: 'flex', gap: 8, marginBottom: 12 }}>
            {mayRecord && <ActionButton className="phone-record" icon={<EditOutlined />} label=" 录入" disabled={!selected} onClick={() => setDialog(true)} />}
            <ActionButton className="phone-analyze" icon={<BarChartOutlined />} label=" AI分析" disabled={!selected} busy={analyzing.running} onClick={analyze} />
          </div>
          <PhoneCard className="phone-memory" title={<>客户记忆{selected && ` (${entries.length} 条)`}</>}>
            {!selected ? (
              <div style={grey}>请先从上方客户列表选择客户</div>
            ) : entries.length === 0 ? (
              <div style={grey}>暂无记忆，点击「录入」添加该客户的个性化记录。</div>
            ) : (
              <div style={{ maxHeight: 220, overflowY: 'auto' }}>
                {entries.map((e, i) => (
                  <div key={i} className="phone-memory-entry" style={box}>
                    {e.header !== '' && <div style={grey}>{e.header}</div>}
                    <PlainText text={e.body} />
                  </div>
                ))}
              </div>
            )}
          </PhoneCard>
          <PhoneCard className="phone-tags" title="客户标签">
            {!selected ? <div style={grey}>选择客户后查看标签</div> : shownTags ? <TagChips tags={shownTags} /> : <div style={grey}>暂无标签，点击「AI分析」生成客户标签。</div>}
          </PhoneCard>
          {analysis && <AnalysisCard analysis={analysis} />}
        </div>
      )}

      {maySell && tab === 'upsell' && (
        <div className="phone-upsell">
          <ActionButton className="phone-upsell-run" block icon={<ShoppingOutlined />} label=" 生成追加推荐" disabled={!selected} busy={recommending.running} onClick={recommend} />
          {upsell && (
            <PhoneCard className="phone-upsell-card" title="追加销售推荐">
              {upsell.items.map((r, i) => (
                <div key={i} className="phone-upsell-item" style={{ padding: '8px 0', borderTop: i > 0 ? `1px solid ${colors.cardBorder}` : undefined }}>
                  <div style={{ fontSize: 14, fontWeight: 600, whiteSpace: 'pre-wrap' }}>{r.title}</div>
                  {r.reason !== '' && <PlainText text={r.reason} style={grey} />}
                  {r.price !== '' && <div className="phone-upsell-price">预估价格: ¥{r.price}</div>}
                  {r.script !== '' && <PlainText className="phone-upsell-script" text={r.script} style={{ ...box, marginTop: 6, background: `${colors.roseGold}14` }} />}
                  {r.confidence !== '' && <div style={grey}>置信度: {r.confidence}</div>}
                </div>
              ))}
              {upsell.summary !== '' && <PlainText text={upsell.summary} />}
              {upsell.product !== '' && <PlainText text={upsell.reason !== '' ? `${upsell.product}\n\n理由: ${upsell.reason}` : upsell.product} />}
            </PhoneCard>
          )}
        </div>
      )}

      {maySell && tab === 'forecast' && (
        <div className="phone-forecast">
          <ActionButton className="phone-forecast-run" block icon={<RiseOutlined />} label=" 开始客户预测" busy={predicting.running} onClick={predict} />
          {forecast && <ForecastCard forecast={forecast} />}
        </div>
      )}

      {tab === 'extract' && (
        <div className="phone-extract">
          <Input.TextArea className="phone-extract-text" value={serviceText} onChange={(e) => setServiceText(e.target.value)} placeholder="输入服务记录内容（如：顾客做了面部护理，提到皮肤偏干...）" autoSize={{ minRows: 3, maxRows: 6 }} style={{ borderRadius: 10, marginBottom: 10 }} />
          <ActionButton className="phone-extract-run" block icon={<FileSearchOutlined />} label=" AI提取分析" disabled={!selected || serviceText.trim() === ''} busy={extracting.running} onClick={extract} />
          {extraction && (
            <PhoneCard className="phone-extract-card" title="提取结果">
              {(
                [
                  ['偏好', extraction.preferences],
                  ['健康备注', extraction.health_notes],
                  ['回访建议', extraction.follow_up],
                ] as const
              ).map(([label, text]) => (
                <div key={label} style={{ marginBottom: 4 }}>
                  <b>{label}</b>：<span style={{ whiteSpace: 'pre-wrap' }}>{text}</span>
                </div>
              ))}
              {extraction.extracted !== '' && <PlainText className="phone-extracted" text={extraction.extracted} />}
              {extraction.summary !== '' && <PlainText text={extraction.summary} />}
            </PhoneCard>
          )}
        </div>
      )}

      <Modal
        className="phone-record-dialog"
        title="录入客户记录"
        open={dialog}
        width="92%"
        centered
        okText="保存"
        cancelText="取消"
        okButtonProps={{ disabled: content.trim() === '', loading: saving }}
        cancelButtonProps={{ disabled: saving }}
        closable={!saving}
        maskClosable={!saving}
        onOk={() => void save()}
        onCancel={() => !saving && setDialog(false)}
      >
        <div style={{ marginBottom: 8 }}>{selected ? `客户：${selected.name ?? ''}` : '请先选择客户'}</div>
        <Input className="phone-record-date" type="date" value={recordDate} onChange={(e) => setRecordDate(e.target.value)} style={{ marginBottom: 8 }} />
        <Input className="phone-record-project" placeholder="项目名称（可选）" value={project} onChange={(e) => setProject(e.target.value)} style={{ marginBottom: 8 }} />
        <Input.TextArea className="phone-record-content" placeholder="输入该客户的个性化记录内容，例如偏好、禁忌、沟通习惯、皮肤反馈..." autoSize={{ minRows: 4, maxRows: 8 }} value={content} onChange={(e) => setContent(e.target.value)} />
      </Modal>
    </div>
  );
}
