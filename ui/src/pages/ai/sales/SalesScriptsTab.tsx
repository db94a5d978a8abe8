// The desktop sales scripts tab: customer, dilemma, service and tone in; a four-step script out,
// editable in place, copied, and kept in the per-device favourites library with its outcome.
import { useEffect, useState } from 'react';
import { App as KitApp, Button, Input, Modal, Select, Tag } from 'antd';
import { BookOutlined, CopyOutlined, DeleteOutlined, ThunderboltOutlined } from '@ant-design/icons';
import dayjs from 'dayjs';
import { displayPhone } from '@/lib/phone';
import { callCommand } from '@/shell/bridge';
import type { SalesScriptArgs } from '@/shell/commands/ai';
import { useAppStore } from '@/shell/appStore';
import { unwrapData } from '@/shell/reply';
import { useBeautyColors } from '@/shell/themeStore';
import { useCopy } from '@/features/ai/clipboard';
import { AiLoading, EditableText, EmptyState, FeedbackButtons, ResultActions } from '@/features/ai/components';
import { useAiRun } from '@/features/ai/errors';
import { cardStyle, preWrap } from '@/features/ai/styles';
import { useCustomerOptions } from '@/features/customer/loaders';
import { type CustomerRecord, memberLevelOf } from '@/features/customer/records';
import { FAVORITES_KEY, STEPS, aiTagChips, isFavorite, normalizeSalesScript, readFavorites, resetOutcome, scriptCopyText, toggleFavorite, type FavoriteScript, type Outcome, type SalesScript } from '@/features/ai/scripts';

const TONES = [
  { label: '专业', value: 'professional' },
  { label: '亲切', value: 'warm' },
  { label: '轻松', value: 'casual' },
];

interface Service {
  id: string;
  name: string;
  price?: number;
  retailPrice?: number;
  is_active?: boolean;
  status?: string;
}

const loadFavorites = () => readFavorites(localStorage.getItem(FAVORITES_KEY));
const storeFavorites = (list: FavoriteScript[]) => localStorage.setItem(FAVORITES_KEY, JSON.stringify(list));

export default function SalesScriptsTab() {
  const colors = useBeautyColors();
  const { message } = KitApp.useApp();
  const seeSensitive = useAppStore((s) => s.hasPerm('customer.view_sensitive'));
  const [search, setSearch] = useState('');
  const { options } = useCustomerOptions(search);
  const [customer, setCustomer] = useState<CustomerRecord | null>(null);
  const [dilemma, setDilemma] = useState('');
  const [services, setServices] = useState<Service[]>([]);
  const [serviceId, setServiceId] = useState<string | undefined>();
  const [tone, setTone] = useState('warm');
  const { running, run } = useAiRun();
  const [result, setResult] = useState<SalesScript | null>(null);
  const [favorites, setFavorites] = useState<FavoriteScript[]>(loadFavorites);
  const [library, setLibrary] = useState(false);

  useEffect(() => {
    callCommand('get_products', { product_type: 'service', per_page: 100 }).then(
      (answer) => {
        const data = Array.isArray(answer) ? answer : unwrapData<unknown>(answer);
        setServices(Array.isArray(data) ? (data as Service[]).filter((s) => s.is_active === true || s.status === 'active') : []);
      },
      () => setServices([]),
    );
  }, []);

  const changeFavorites = (list: FavoriteScript[]) => {
    setFavorites(list);
    storeFavorites(list);
  };

  const generate = () => {
    if (running) return;
    if (!customer) return void message.warning('请先选择客户');
    if (dilemma.trim() === '') return void message.warning('请描述你的销售困境');
    return run('话术生成失败', async () => {
      setResult(null);
      const args: SalesScriptArgs = { customerId: customer.id, dilemma: dilemma.trim(), tone };
      if (serviceId) args.targetProductId = serviceId;
      setResult(normalizeSalesScript(await callCommand('ai_sales_scripts', args)));
    });
  };

  const copy = useCopy();
  const favorited = customer !== null && isFavorite(favorites, customer.id, dilemma);
  const favorite = () => {
    if (!customer || !result) return;
    const { list, added } = toggleFavorite(favorites, {
      customerId: customer.id,
      customerName: customer.name ?? '',
      dilemma,
      targetProductName: services.find((s) => s.id === serviceId)?.name,
      tone,
      timestamp: Date.now(),
      result,
    });
    changeFavorites(list);
    message.success(added ? '已收藏' : '已取消收藏');
  };
  const mark = (id: string, outcome: Outcome) => {
    changeFavorites(favorites.map((f) => (f.id === id ? { ...f, outcome } : f)));
    message.success('已标记结果');
  };

  const chips = aiTagChips(customer?.ai_tags);
  const memory = customer?.memory_bank ?? '';
  const box = { padding: 10, borderRadius: 10, background: colors.isDark ? 'rgba(255,255,255,0.04)' : '#FAFAFA' };

  return (
    <div className="ai-sales-scripts" style={{ display: 'flex', gap: 16, height: '100%', color: colors.darkText }}>
      <div style={{ width: '40%', minWidth: 340, maxWidth: 480, overflowY: 'auto', display: 'flex', flexDirection: 'column', gap: 10 }}>
        <div style={{ display: 'flex', justifyContent: 'space-between', alignItems: 'center' }}>
          <div>
            <div style={{ fontSize: 20, fontWeight: 700 }}>智能话术引擎</div>
            <div style={{ opacity: 0.6 }}>客户画像 + 销售困境 → 最优话术</div>
          </div>
          <Button className="ai-scripts-library" icon={<BookOutlined />} onClick={() => setLibrary(true)}>{` 话术库 (${favorites.length})`}</Button>
        </div>
        <Select
          className="ai-scripts-customer"
          showSearch
          allowClear
          filterOption={false}
          placeholder="搜索客户姓名或手机号"
          options={options.map((o) => ({ value: o.value, label: o.label }))}
          value={customer?.id}
          onSearch={setSearch}
          onChange={(id) => {
            setCustomer(options.find((o) => o.value === id)?.raw ?? null);
            setResult(null);
          }}
        />
        {customer && (
          <div className="ai-scripts-card" style={cardStyle(colors)}>
            <div style={{ fontWeight: 700 }}>
              {(customer.name ?? '').charAt(0) || '?'} {customer.name} <Tag color={colors.roseGold}>{memberLevelOf(customer)}</Tag>
            </div>
            <div style={{ color: colors.secondaryText }}>{`${displayPhone(customer.phone, seeSensitive)} · ${customer.visit_count ?? 0}次到店 · ¥${Math.round(customer.total_spending ?? 0)} · 上次 ${customer.last_visit || '-'}`}</div>
            <div style={{ marginTop: 6 }}>AI 标签</div>
            <div style={{ display: 'flex', flexWrap: 'wrap', gap: 4 }}>
              {chips.map((c, i) => (
                <Tag key={i} className="ai-scripts-chip" color={c.color}>
                  {c.text}
                </Tag>
              ))}
            </div>
            <div style={{ marginTop: 6 }}>客户记忆</div>
            <div style={{ ...box, height: 60, overflow: 'hidden', ...preWrap }}>{memory.length > 200 ? `${memory.slice(0, 200)}...` : memory}</div>
          </div>
        )}
        <div> 你的销售困境</div>
        <Input.TextArea
          className="ai-scripts-dilemma"
          value={dilemma}
          autoSize={{ minRows: 4, maxRows: 8 }}
          placeholder={['描述你当前遇到的困难，例如：', '· 客户觉得298的项目太贵了', '· 想推荐补水项目但客户说上次做了没效果', '· 客户办了卡后很久没来了，想召回', '· 客户对升级会员没兴趣'].join('\n')}
          onChange={(e) => setDilemma(e.target.value)}
        />
        <div> 推荐项目（可选）</div>
        <Select
          className="ai-scripts-service"
          showSearch
          allowClear
          optionFilterProp="label"
          placeholder="选择你想推荐的服务项目"
          value={serviceId}
          onChange={setServiceId}
          options={services.map((s) => ({ value: s.id, label: `${s.name} · ¥${s.price ?? s.retailPrice ?? 0}` }))}
        />
        <div style={{ display: 'flex', gap: 6 }}>
          {TONES.map((t) => (
            <Tag.CheckableTag key={t.value} className="ai-scripts-tone" checked={tone === t.value} onChange={() => setTone(t.value)}>
              {t.label}
            </Tag.CheckableTag>
          ))}
        </div>
        <Button className="ai-scripts-generate" type="primary" icon={<ThunderboltOutlined />} loading={running} disabled={running || !customer || dilemma.trim() === ''} onClick={generate}>
          {running ? 'AI 正在生成...' : '生成最优话术'}
        </Button>
        {!customer && <div style={{ color: colors.secondaryText }}>请先选择一位客户</div>}
      </div>
      <div style={{ flex: 1, overflowY: 'auto' }}>
        <div style={{ maxWidth: 800, margin: '0 auto' }}>
          {running ? (
            <AiLoading text="AI 正在分析客户画像，生成最优话术..." />
          ) : !customer ? (
            <EmptyState text="从左侧选择客户，描述你的销售困境" />
          ) : !result ? (
            <EmptyState text="描述你遇到的困难，AI 会给出最优话术" />
          ) : (
            <div className="ai-scripts-result" style={{ display: 'flex', flexDirection: 'column', gap: 10 }}>
              {result.analysis !== '' && (
                <div style={cardStyle(colors)}>
                  <div style={{ fontWeight: 700 }}>AI 话术策略分析</div>
                  <div style={preWrap}>{result.analysis}</div>
                </div>
              )}
              {(result.customer_reading.preferences.length > 0 || result.customer_reading.communication_tip !== '' || result.customer_reading.spending_level !== '') && (
                <div style={cardStyle(colors)}>
                  <div style={{ fontWeight: 700 }}>客户洞察</div>
                  {result.customer_reading.preferences.length > 0 && (
                    <div>
                      偏好特征 {result.customer_reading.preferences.map((p, i) => <Tag key={i}>{p}</Tag>)}
                    </div>
                  )}
                  {result.customer_reading.communication_tip !== '' && <div style={preWrap}>{`沟通建议 ${result.customer_reading.communication_tip}`}</div>}
                  {result.customer_reading.spending_level !== '' && <div style={preWrap}>{`消费水平 ${result.customer_reading.spending_level}`}</div>}
                </div>
              )}
              <div style={cardStyle(colors)}>
                <div style={{ fontWeight: 700 }}>
                  最优话术 <span style={{ fontWeight: 400, color: colors.secondaryText }}>· 点击可编辑</span>
                </div>
                {STEPS.filter((s) => result.script[s.key] !== '').map((s, i) => (
                  <div key={s.key} className="ai-script-step" data-step={s.key} style={{ marginTop: 8 }}>
                    <div style={{ display: 'flex', alignItems: 'center', gap: 6 }}>
                      <span style={{ width: 22, height: 22, borderRadius: 11, color: '#fff', textAlign: 'center', lineHeight: '22px', background: [colors.roseGold, '#1890FF', '#FA8C16', '#52C41A'][s.badge - 1] }}>{s.badge}</span>
                      <span style={{ fontWeight: 600 }}>{s.label}</span>
                      <CopyOutlined className="ai-script-step-copy" style={{ cursor: 'pointer' }} onClick={() => copy(result.script[s.key])} />
                    </div>
                    <EditableText key={`${i}-${result.script[s.key]}`} value={result.script[s.key]} minHeight={40} onChange={(v) => setResult((r) => (r ? { ...r, script: { ...r.script, [s.key]: v } } : r))} />
                  </div>
                ))}
              </div>
              {result.follow_up !== '' && (
                <div style={cardStyle(colors)}>
                  <div style={{ fontWeight: 700 }}>后续跟进建议</div>
                  <div style={preWrap}>{result.follow_up}</div>
                </div>
              )}
              <ResultActions onCopy={() => copy(scriptCopyText(result.script))} onRegenerate={generate} onFavorite={favorite} isFavorited={favorited} extra={<FeedbackButtons onFeedback={() => {}} />} />
            </div>
          )}
        </div>
      </div>
      <Modal title="话术库" open={library} width={680} footer={null} onCancel={() => setLibrary(false)} styles={{ body: { maxHeight: 520, overflowY: 'auto' } }}>
        {favorites.length === 0 ? (
          <EmptyState text="暂无收藏的话术">
            <div>生成话术后点击收藏，话术会保存在这里</div>
          </EmptyState>
        ) : (
          favorites.map((f) => (
            <div key={f.id} className="ai-favorite" data-outcome={f.outcome ?? ''} style={{ ...cardStyle(colors), marginBottom: 8, borderColor: f.outcome === 'converted' ? '#52C41A' : colors.cardBorder }}>
              <div style={{ display: 'flex', justifyContent: 'space-between', alignItems: 'center' }}>
                <span>
                  <b>{f.customerName}</b> {f.outcome === 'converted' && <Tag color="green"> 实战验证</Tag>}
                  {f.outcome === 'partial' && <Tag color="orange">部分成交</Tag>}
                  {f.targetProductName && <Tag>{f.targetProductName}</Tag>} <span style={{ color: colors.secondaryText }}>{dayjs(f.timestamp).format('YYYY/M/D')}</span>
                </span>
                <DeleteOutlined
                  className="ai-favorite-delete"
                  onClick={() => {
                    changeFavorites(favorites.filter((x) => x.id !== f.id));
                    message.success('已删除');
                  }}
                />
              </div>
              <div style={{ overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap' }}>{`困境：${f.dilemma}`}</div>
              <div style={{ display: 'flex', gap: 6, marginTop: 6, flexWrap: 'wrap' }}>
                <Button
                  size="small"
                  className="ai-favorite-view"
                  onClick={() => {
                    setCustomer(options.find((o) => o.value === f.customerId)?.raw ?? { id: f.customerId, name: f.customerName });
                    setDilemma(f.dilemma);
                    setTone(f.tone);
                    setResult(f.result);
                    setLibrary(false);
                  }}
                >
                  查看话术
                </Button>
                <Button size="small" icon={<CopyOutlined />} onClick={() => copy(scriptCopyText(f.result.script))}>
                  {' 复制'}
                </Button>
                {f.outcome === undefined ? (
                  <>
                    <Button size="small" className="ai-favorite-converted" onClick={() => mark(f.id, 'converted')}>
                      {' 成交'}
                    </Button>
                    <Button size="small" className="ai-favorite-partial" onClick={() => mark(f.id, 'partial')}>
                      部分
                    </Button>
                    <Button size="small" className="ai-favorite-not" onClick={() => mark(f.id, 'not_converted')}>
                      未成交
                    </Button>
                  </>
                ) : (
                  <Button size="small" className="ai-favorite-reset" onClick={() => mark(f.id, resetOutcome(f.outcome))}>
                    重置
                  </Button>
                )}
              </div>
            </div>
          ))
        )}
      </Modal>
    </div>
  );
}
