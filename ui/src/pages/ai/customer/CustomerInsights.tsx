// Customer insights: one customer's profile, figures, memory bank and AI tags; a service record
// the AI turns into a memory entry, the memory analysis, and hand edits of both texts.
import { useRef, useState } from 'react';
import { App as KitApp, Badge, Button, DatePicker, Input, Modal } from 'antd';
import {
  BulbOutlined,
  CrownOutlined,
  EditOutlined,
  FileTextOutlined,
  GiftOutlined,
  InfoCircleOutlined,
  SearchOutlined,
  TagsOutlined,
  UserOutlined,
} from '@ant-design/icons';
import dayjs from 'dayjs';
import { isBirthdaySoon } from '@/lib/greeting';
import { displayPhone } from '@/lib/phone';
import { DATE_FORMAT } from '@/lib/format';
import { callCommand } from '@/shell/bridge';
import { useSave } from '@/shell/useCommand';
import { useAppStore } from '@/shell/appStore';
import { useBeautyColors } from '@/shell/themeStore';
import { useCopy } from '@/features/ai/clipboard';
import { AiLoading, EditableText, FeedbackButtons, ResultActions } from '@/features/ai/components';
import { aiErrorText, useAiErrorContent, useAiRun } from '@/features/ai/errors';
import { cardStyle, preWrap } from '@/features/ai/styles';
import { reloadCustomer, useCustomerOptions } from '@/features/customer/loaders';
import { type CustomerRecord, memberLevelOf } from '@/features/customer/records';
import { parseMemoryBank, readMemoryAnalysis, storedTagGroups, type MemoryAnalysis, type TagGroups } from '@/features/ai/memory';

const TAG_STYLES: { key: keyof TagGroups; label: string; color: string; bg: string }[] = [
  { key: 'positive', label: '正面特征', color: '#52C41A', bg: 'rgba(82,196,26,0.1)' },
  { key: 'risk', label: '风险提示', color: '#FA8C16', bg: 'rgba(250,140,22,0.1)' },
  { key: 'opportunity', label: '机会识别', color: '#1890FF', bg: 'rgba(24,144,255,0.1)' },
];

const yuan = (n: number | null | undefined) => `¥${Math.round(n ?? 0)}`;

function Chips({ tags, labelled }: { tags: TagGroups; labelled?: boolean }) {
  return (
    <div style={{ display: 'flex', flexDirection: labelled ? 'column' : 'row', flexWrap: 'wrap', gap: 6 }}>
      {TAG_STYLES.filter((t) => !labelled || tags[t.key].length > 0).map((t) => (
        <div key={t.key} className="ai-tag-group" data-group={t.key} style={{ display: 'flex', flexWrap: 'wrap', gap: 6, alignItems: 'center' }}>
          {labelled && <span style={{ color: t.color, fontWeight: 600 }}>{t.label}</span>}
          {tags[t.key].map((x, i) => (
            <span key={i} className="ai-tag-chip" style={{ color: t.color, background: t.bg, borderRadius: 8, padding: '2px 8px', ...preWrap }}>
              {x}
            </span>
          ))}
        </div>
      ))}
    </div>
  );
}

export default function CustomerInsights() {
  const colors = useBeautyColors();
  const { message } = KitApp.useApp();
  const aiFailure = useAiErrorContent();
  const copy = useCopy();
  const seeSensitive = useAppStore((s) => s.hasPerm('customer.view_sensitive'));
  const [search, setSearch] = useState('');
  const { options, loading, setOptions } = useCustomerOptions(search);
  const [selected, setSelected] = useState<CustomerRecord | null>(null);
  const [dialog, setDialog] = useState(false);
  const [date, setDate] = useState(dayjs().format(DATE_FORMAT));
  const [item, setItem] = useState('');
  const [notes, setNotes] = useState('');
  const [analysis, setAnalysis] = useState<MemoryAnalysis | null>(null);
  const [expanded, setExpanded] = useState<number | null>(null);
  const [editor, setEditor] = useState<'memory' | 'tags' | null>(null);
  const [editorText, setEditorText] = useState('');
  // The customer an action belongs to: a reply for another one is never shown on this one.
  const current = useRef<string | null>(null);

  const select = (c: CustomerRecord) => {
    current.current = c.id;
    setSelected(c);
    setAnalysis(null);
    setExpanded(null);
    setEditor(null);
  };

  const refresh = async (id: string) => {
    try {
      const fresh = await reloadCustomer(id);
      if (!fresh) return;
      setOptions((list) => list.map((o) => (o.value === id ? { ...o, raw: fresh } : o)));
      if (current.current === id) setSelected(fresh);
    } catch {
      // a failed refresh keeps what is shown
    }
  };

  const openEditor = (which: 'memory' | 'tags') => {
    if (!selected) return;
    setEditorText((which === 'memory' ? selected.memory_bank : selected.ai_tags) ?? '');
    setEditor(which);
  };
  const editorSave = useSave(
    async (id: string, which: 'memory' | 'tags', text: string) => {
      await callCommand('update_customer', { id, data: which === 'memory' ? { memory_bank: text } : { ai_tags: text } });
      await refresh(id);
    },
    { success: (_answer, _id, which) => (which === 'memory' ? '记忆库已保存' : '标签已保存'), failureText: (e) => aiErrorText(e, '保存失败') },
  );
  const saving = editorSave.busy;
  const saveEditor = async () => {
    if (!selected || !editor) return;
    if (await editorSave.run(selected.id, editor, editorText)) setEditor(null);
  };

  const extraction = useSave(
    async (id: string) => {
      await callCommand('ai_service_extract', { customerId: id, serviceText: `日期:${date}\n项目:${item}\n备注:${notes}` });
      await refresh(id);
      setDialog(false);
      setItem('');
      setNotes('');
      setDate(dayjs().format(DATE_FORMAT));
    },
    { success: '服务记录已录入记忆库', failureText: (e) => aiFailure(e, 'AI 提取失败') },
  );
  const extracting = extraction.busy;
  const extract = async () => {
    if (!selected || extracting) return;
    if (item.trim() === '' || notes.trim() === '') {
      message.warning('请填写项目和备注');
      return;
    }
    await extraction.run(selected.id);
  };

  const analysisRun = useAiRun();
  const analyzing = analysisRun.running;
  const analyze = async () => {
    if (!selected || analyzing) return;
    const id = selected.id;
    await analysisRun.run('分析失败', async () => {
      setAnalysis(null);
      setExpanded(null);
      const read = readMemoryAnalysis(await callCommand('ai_memory_analyze', { customerId: id }));
      if (current.current === id) setAnalysis(read);
      await refresh(id);
    });
  };

  const editButton = (which: 'memory' | 'tags') => (
    <Button className={`ai-edit-${which}`} size="small" icon={<EditOutlined />} disabled={saving} onClick={() => (editor === which ? saveEditor() : openEditor(which))}>
      {editor === which ? (saving ? '保存中...' : '保存') : '编辑'}
    </Button>
  );

  const entries = parseMemoryBank(selected?.memory_bank);
  const stored = storedTagGroups(selected?.ai_tags);
  const panel = { ...cardStyle(colors), marginBottom: 12 };
  const visits = selected?.visit_count ?? 0;

  return (
    <div className="ai-customer-insights" style={{ display: 'flex', height: '100%', color: colors.darkText }}>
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
      <div style={{ flex: 1, overflowY: 'auto', padding: 16 }}>
        <div style={{ maxWidth: 1100, margin: '0 auto' }}>
          {!selected ? (
            <div className="ai-customer-empty" style={{ textAlign: 'center', padding: 80, color: colors.secondaryText }}>
              <UserOutlined style={{ fontSize: 56, opacity: 0.3 }} />
              <div style={{ fontSize: 18, marginTop: 10 }}>从左侧列表选择一位客户</div>
              <div>查看完整客户画像与 AI 智能关怀</div>
            </div>
          ) : (
            <>
              <div className="ai-customer-header" style={{ ...panel, display: 'flex', gap: 12, alignItems: 'center' }}>
                <div style={{ width: 52, height: 52, borderRadius: 14, background: colors.gradientPrimary, color: '#fff', fontSize: 24, fontWeight: 700, display: 'flex', alignItems: 'center', justifyContent: 'center' }}>{(selected.name ?? '').charAt(0) || '?'}</div>
                <div style={{ flex: 1 }}>
                  <div style={{ display: 'flex', gap: 8, alignItems: 'center' }}>
                    <span style={{ fontSize: 20, fontWeight: 700 }}>{selected.name}</span>
                    {selected.gender && <span style={{ color: selected.gender === 'female' ? '#FF6B8A' : '#1890FF' }}>{selected.gender === 'female' ? '♀' : '♂'}</span>}
                    <span style={{ color: colors.roseGold }}>
                      <CrownOutlined /> {memberLevelOf(selected)}
                    </span>
                  </div>
                  <div className="ai-customer-phone" style={{ color: colors.secondaryText }}>
                    {displayPhone(selected.phone, seeSensitive)}
                    {selected.birthday ? `  生日: ${selected.birthday}` : ''}
                  </div>
                  {selected.notes && (
                    <div style={{ color: colors.secondaryText, ...preWrap }}>
                      <FileTextOutlined /> {selected.notes}
                    </div>
                  )}
                </div>
                <Button className="ai-customer-record" style={{ background: '#52C41A', color: '#fff', border: 'none' }} onClick={() => setDialog(true)}>
                  录入
                </Button>
                <Button className="ai-customer-analyze" type="primary" disabled={analyzing} onClick={analyze}>
                  {analyzing ? '分析中' : '分析'}
                </Button>
              </div>
              <div style={{ display: 'grid', gridTemplateColumns: 'repeat(5, 1fr)', gap: 10, marginBottom: 12 }}>
                {[
                  ['累计消费', yuan(selected.total_spending)],
                  ['到店次数', visits === 0 ? '-' : String(visits)],
                  ['平均客单价', visits === 0 ? '¥-' : yuan((selected.total_spending ?? 0) / visits)],
                  ['上次到店', selected.last_visit || '-'],
                  ['账户余额', seeSensitive ? yuan(selected.balance) : '-'],
                ].map(([label, value]) => (
                  <div key={label} className="ai-customer-figure" style={cardStyle(colors)}>
                    <div style={{ color: colors.secondaryText }}>{label}</div>
                    <div style={{ fontSize: label === '上次到店' ? 15 : 22, fontWeight: 700 }}>{value}</div>
                  </div>
                ))}
              </div>
              <div className="ai-memory-card" style={panel}>
                <div style={{ display: 'flex', justifyContent: 'space-between', marginBottom: 8 }}>
                  <span style={{ fontWeight: 700 }}>
                    <BulbOutlined /> 客户记忆 <span className="ai-memory-count">{`(${entries.length} 条)`}</span>
                  </span>
                  {editButton('memory')}
                </div>
                {editor === 'memory' ? (
                  <Input.TextArea className="ai-memory-input" value={editorText} autoSize={{ minRows: 6, maxRows: 20 }} placeholder="客户记忆库内容，可自由编辑..." onChange={(e) => setEditorText(e.target.value)} />
                ) : entries.length === 0 ? (
                  <div className="ai-memory-none" style={{ color: colors.secondaryText }}>暂无记忆。点击上方「录入」添加服务记录，AI 会自动提取关键信息。</div>
                ) : (
                  <div style={{ maxHeight: 240, overflowY: 'auto', display: 'flex', flexDirection: 'column', gap: 6 }}>
                    {entries.map((e, i) => (
                      <div key={i} className="ai-memory-entry" style={{ padding: 8, borderRadius: 8, background: colors.isDark ? 'rgba(255,255,255,0.04)' : '#FAFAFA', ...preWrap }}>
                        {e.body}
                      </div>
                    ))}
                  </div>
                )}
              </div>
              <div className="ai-tags-card" style={panel}>
                <div style={{ display: 'flex', justifyContent: 'space-between', marginBottom: 8 }}>
                  <span style={{ fontWeight: 700 }}>
                    <TagsOutlined /> 客户标签
                  </span>
                  {editButton('tags')}
                </div>
                {editor === 'tags' ? (
                  <Input.TextArea className="ai-tags-input" value={editorText} autoSize={{ minRows: 3, maxRows: 12 }} placeholder="标签内容，每行一个标签或 JSON 格式..." onChange={(e) => setEditorText(e.target.value)} />
                ) : stored ? (
                  <Chips tags={stored} />
                ) : selected.ai_tags ? (
                  <div className="ai-tags-text" style={preWrap}>
                    {selected.ai_tags}
                  </div>
                ) : (
                  <div style={{ color: colors.secondaryText }}>暂无标签。点击「分析」由 AI 生成，或点击「编辑」手动添加。</div>
                )}
              </div>
              {analyzing && <AiLoading text="AI 正在基于记忆库分析客户..." />}
              {!analyzing && analysis?.tags && (
                <div className="ai-analysis-result" style={{ display: 'grid', gridTemplateColumns: '1fr 1fr', gap: 12 }}>
                  <div>
                    <div className="ai-analysis-tags" style={panel}>
                      <div style={{ fontWeight: 700, marginBottom: 8 }}>
                        <TagsOutlined /> AI 智能标签
                      </div>
                      <Chips tags={analysis.tags} labelled />
                    </div>
                    {analysis.visit_summary.length > 0 && (
                      <div className="ai-analysis-visits" style={panel}>
                        <div style={{ fontWeight: 700, marginBottom: 8 }}>消费摘要</div>
                        {analysis.visit_summary.map((v, i) => (
                          <div key={i} style={preWrap}>{v}</div>
                        ))}
                      </div>
                    )}
                    {analysis.care_suggestions.length > 0 && (
                      <div className="ai-analysis-care" style={panel}>
                        <div style={{ fontWeight: 700, marginBottom: 8 }}>关怀建议</div>
                        {analysis.care_suggestions.map((v, i) => (
                          <div key={i} style={preWrap}>{`${i + 1}. ${v}`}</div>
                        ))}
                      </div>
                    )}
                    {analysis.summary !== '' && (
                      <div className="ai-analysis-summary" style={panel}>
                        <div style={{ fontWeight: 700, marginBottom: 8 }}>AI 综合分析</div>
                        <EditableText value={analysis.summary} onChange={(v) => setAnalysis((a) => (a ? { ...a, summary: v } : a))} />
                        <FeedbackButtons onFeedback={() => {}} />
                      </div>
                    )}
                  </div>
                  <div>
                    {analysis.recommendations.length > 0 && (
                      <div className="ai-analysis-recommendations" style={panel}>
                        <div style={{ fontWeight: 700, marginBottom: 8 }}>推荐项目</div>
                        {analysis.recommendations.map((r, i) => {
                          const color = [colors.roseGold, '#1890FF', '#52C41A', '#FA8C16', '#7C6EEA'][i % 5];
                          return (
                            <div key={i} className="ai-recommendation" style={{ marginBottom: 10, cursor: r.script ? 'pointer' : undefined }} onClick={() => r.script && setExpanded((x) => (x === i ? null : i))}>
                              <div style={{ display: 'flex', gap: 8, alignItems: 'center' }}>
                                <span style={{ width: 24, height: 24, borderRadius: 6, background: color, color: '#fff', textAlign: 'center', lineHeight: '24px' }}>{i + 1}</span>
                                <span style={{ fontWeight: 700 }}>{r.name}</span>
                                {r.estimated_price !== undefined && <span className="ai-recommendation-price">{`¥${r.estimated_price}`}</span>}
                              </div>
                              <div style={{ color: colors.secondaryText, ...preWrap }}>{r.reason}</div>
                              {expanded === i && (
                                <div className="ai-recommendation-script" onClick={(e) => e.stopPropagation()} style={{ marginTop: 6, padding: 8, borderRadius: 8, background: colors.isDark ? 'rgba(255,255,255,0.04)' : '#FAFAFA' }}>
                                  <div style={{ fontWeight: 600 }}>推荐话术：</div>
                                  <div style={preWrap}>{r.script}</div>
                                  <ResultActions onCopy={() => copy(r.script)} />
                                </div>
                              )}
                            </div>
                          );
                        })}
                      </div>
                    )}
                  </div>
                </div>
              )}
            </>
          )}
        </div>
      </div>
      <Modal
        title={
          <span>
            <EditOutlined style={{ color: '#52C41A' }} /> 录入服务记录
          </span>
        }
        open={dialog}
        width={560}
        okText={extracting ? 'AI 提取中...' : '录入并提取'}
        okButtonProps={{ loading: extracting, className: 'ai-record-ok' }}
        onOk={extract}
        onCancel={() => setDialog(false)}
      >
        <div className="ai-record-dialog" style={{ display: 'flex', flexDirection: 'column', gap: 10 }}>
          <div>
            <div>服务日期</div>
            <DatePicker className="ai-record-date" value={dayjs(date, DATE_FORMAT)} allowClear={false} onChange={(d) => d && setDate(d.format(DATE_FORMAT))} />
          </div>
          <div>
            <div>服务项目</div>
            <Input className="ai-record-item" value={item} placeholder="例：深层清洁面部护理、指甲加固美甲、头皮SPA" onChange={(e) => setItem(e.target.value)} />
          </div>
          <div>
            <div>服务备注</div>
            <Input.TextArea
              className="ai-record-notes"
              value={notes}
              autoSize={{ minRows: 5, maxRows: 10 }}
              placeholder={['记录服务过程中的观察和细节，如：', '- 客户反馈皮肤最近较干', '- 使用了某某产品，效果不错', '- 客户提到下周要出差', '- 建议下次做补水项目'].join('\n')}
              onChange={(e) => setNotes(e.target.value)}
            />
          </div>
          <div style={{ color: colors.secondaryText, fontSize: 13 }}>
            <InfoCircleOutlined /> 提交后 AI 会自动从记录中提取客户偏好、健康状况、后续建议等关键信息，存入记忆库供后续分析使用。
          </div>
        </div>
      </Modal>
    </div>
  );
}
