// The phone cashier: choose items (and a customer), confirm with a flat discount, pay with one
// method, let the customer sign; then the 58 mm receipt in a sheet. Everything lives in the page.
import { useRef, useState, type CSSProperties, type ReactNode } from 'react';
import { App as KitApp, Button, InputNumber, Select, Spin } from 'antd';
import { CheckOutlined, CreditCardOutlined, DeleteOutlined, DownOutlined, MinusOutlined, MoneyCollectOutlined, PlusOutlined, ShoppingCartOutlined } from '@ant-design/icons';
import { loadTechnicians } from '@/features/appointment/options';
import type { Technician } from '@/features/appointment/booking';
import { categoryLabel } from '@/lib/labels';
import { displayPhone } from '@/lib/phone';
import { pressable } from '@/lib/pressable';
import type { ReceiptData } from '@/lib/receipt';
import { useAppStore } from '@/shell/appStore';
import { BackButton } from '@/shell/BackButton';
import { callCommand } from '@/shell/bridge';
import { commandErrorText, unwrapObject, unwrapPage } from '@/shell/reply';
import { SignaturePad, type SignaturePadHandle } from '@/shell/signature/SignaturePad';
import { uploadSignature } from '@/shell/signature/upload';
import { useBeautyColors } from '@/shell/themeStore';
import { useCommand, useSave } from '@/shell/useCommand';
import { CustomerPicker } from './CustomerPicker';
import {
  addItem,
  defaultTechnician,
  discountInput,
  genderText,
  groupByCategory,
  ITEM_PAGE,
  lineWithoutTechnician,
  orderData,
  PAY_METHODS,
  payableOf,
  phoneCustomer,
  phoneItem,
  phoneReceipt,
  PICKER_PAGE,
  pieces,
  stepQuantity,
  subtotalOf,
  wholeYuan,
  withTechnician,
  type CustomerChoice,
  type PhoneCustomer,
  type PhoneItem,
  type PhoneLine,
} from './model';
import { ReceiptSheet } from './ReceiptSheet';

const STEP_TITLES = ['选择项目', '确认订单', '支付结账', '客户签字'];

/** Every active item of a type, page by page through the bridge until its total. */
async function loadAllItems(productType: 'service' | 'product'): Promise<PhoneItem[]> {
  const out: PhoneItem[] = [];
  for (let page = 1; ; page++) {
    const { rows, total } = unwrapPage<Record<string, unknown>>(await callCommand('get_products', { productType, page, perPage: ITEM_PAGE }));
    out.push(...rows.map((r) => phoneItem(r, productType)));
    if (rows.length === 0 || out.length >= total) return out;
  }
}

async function customerPage(page: number): Promise<{ rows: PhoneCustomer[]; total: number }> {
  const r = unwrapPage<Record<string, unknown>>(await callCommand('get_customers', { page, perPage: ITEM_PAGE }));
  return { rows: r.rows.map(phoneCustomer), total: r.total };
}

const payIcon = (value: string): ReactNode => {
  if (value === 'cash') return <MoneyCollectOutlined />;
  if (value === 'wechat') return '微';
  if (value === 'alipay') return '支';
  return <CreditCardOutlined />;
};

const NOTHING_LOADED: { services: PhoneItem[]; goods: PhoneItem[]; customers: PhoneCustomer[]; customerTotal: number; technicians: Technician[] } = {
  services: [],
  goods: [],
  customers: [],
  customerTotal: 0,
  technicians: [],
};

export default function MobileBilling() {
  const colors = useBeautyColors();
  const { message } = KitApp.useApp();
  const hasPerm = useAppStore((s) => s.hasPerm);
  const employeeId = useAppStore((s) => s.currentUser?.employeeId ?? null);
  const showPhone = hasPerm('customer.view_sensitive');
  // Each control shows only to an account holding the key the bridge checks for its call.
  const mayChooseCustomer = hasPerm('customer.view');
  const mayDiscount = hasPerm('billing.apply_discount');
  const maySell = hasPerm('billing.create') && hasPerm('billing.collect');

  const [choice, setChoice] = useState<CustomerChoice>({ kind: 'none' });
  const [cart, setCart] = useState<PhoneLine[]>([]);
  const [discount, setDiscount] = useState(0);
  const [method, setMethod] = useState('cash');
  const [step, setStep] = useState(1);
  const [orderId, setOrderId] = useState('');
  const [receiptData, setReceiptData] = useState<ReceiptData | null>(null);
  const [sheet, setSheet] = useState<ReceiptData | null>(null);
  const [pickerOpen, setPickerOpen] = useState(false);
  const [search, setSearch] = useState('');
  const [pickerPage, setPickerPage] = useState(1);
  const [openGroups, setOpenGroups] = useState<Set<string>>(new Set());
  const customerPages = useRef(1);
  const pad = useRef<SignaturePadHandle>(null);

  // Each list that fails to load shows empty.
  const lists = useCommand(
    async () => {
      const none = <T,>(empty: T) => () => empty;
      const [services, goods, c, technicians] = await Promise.all([
        loadAllItems('service').catch(none<PhoneItem[]>([])),
        loadAllItems('product').catch(none<PhoneItem[]>([])),
        mayChooseCustomer ? customerPage(1).catch(none({ rows: [] as PhoneCustomer[], total: 0 })) : { rows: [] as PhoneCustomer[], total: 0 },
        maySell ? loadTechnicians() : [],
      ]);
      return { services, goods, customers: c.rows, customerTotal: Math.max(c.total, c.rows.length), technicians };
    },
    [mayChooseCustomer, maySell],
    {
      onError: (e) => {
        console.error('加载数据失败:', e);
        message.error('加载数据失败，请刷新重试');
      },
    },
  );
  const { services, goods, customers, customerTotal, technicians } = lists.data ?? NOTHING_LOADED;
  const ownTechnician = defaultTechnician(technicians, employeeId);
  const loading = lists.loading;
  const setCustomers = (rows: PhoneCustomer[]) => lists.set((shown) => ({ ...(shown ?? NOTHING_LOADED), customers: rows }));

  const subtotal = subtotalOf(cart);
  const payable = payableOf(subtotal, discount);
  const chosenName = choice.kind === 'customer' ? choice.customer.name : null;

  // The pager asks the bridge for further customers when it reaches the end of those loaded.
  const turnPickerPage = async (page: number) => {
    setPickerPage(page);
    let loaded = customers;
    while (page * PICKER_PAGE > loaded.length && loaded.length < customerTotal) {
      try {
        const next = await customerPage(customerPages.current + 1);
        if (next.rows.length === 0) break;
        customerPages.current++;
        const known = new Set(loaded.map((c) => c.id));
        loaded = [...loaded, ...next.rows.filter((c) => !known.has(c.id))];
        setCustomers(loaded);
      } catch {
        break;
      }
    }
  };

  const tap = (item: PhoneItem) => {
    const r = addItem(cart, item, ownTechnician);
    if (r.warning) message.warning(r.warning);
    setCart(r.cart);
  };

  const reset = (receipt: ReceiptData | null) => {
    setSheet(receipt);
    setCart([]);
    setChoice({ kind: 'none' });
    setDiscount(0);
    setStep(1);
    setOrderId('');
    setReceiptData(null);
  };

  const paying = useSave(
    async (lines: PhoneLine[], to: CustomerChoice, off: number, way: string, customerName: string | null) => {
      const detail = await callCommand('create_order', { data: orderData(lines, to, off, way) });
      let settings: Record<string, unknown> | null = null;
      try {
        settings = unwrapObject(await callCommand('get_settings'));
      } catch {
        // Staff who may not read the settings still print the store's name, read for every
        // session by the layout.
        settings = { store_name: useAppStore.getState().storeName };
      }
      setReceiptData(phoneReceipt(detail, settings, { cart: lines, discount: off, method: way, customerName }));
      const order = unwrapObject(detail).order as Record<string, unknown> | undefined;
      setOrderId(typeof order?.id === 'string' ? order.id : '');
      setStep(4);
    },
    { success: '开单成功', failureText: (e) => `开单失败: ${commandErrorText(e) || '结账失败，请重试'}` },
  );
  // Commission follows the line's technician: no service leaves without one.
  const toPayment = () => {
    const missing = lineWithoutTechnician(cart);
    if (missing) {
      message.warning(`请为「${missing.item.name}」选择技师`);
      return;
    }
    setStep(3);
  };

  const pay = async () => {
    if (cart.length === 0) {
      message.warning('请添加项目');
      return;
    }
    await paying.run(cart, choice, discount, method, chosenName);
  };

  const signing = useSave((id: string, imageData: string, signerName: string) => uploadSignature({ orderId: id, imageData, signerName }), {
    success: '签字完成',
    failure: '签字提交失败',
    errorText: false,
  });
  const confirmSignature = async () => {
    if (!pad.current || pad.current.isEmpty()) {
      message.warning('请先签字');
      return;
    }
    await signing.run(orderId, pad.current.toDataUrl(), chosenName ?? '客户');
    reset(receiptData);
  };

  if (loading) {
    return (
      <div style={{ display: 'flex', justifyContent: 'center', alignItems: 'center', height: '60vh' }}>
        <Spin size="large" />
      </div>
    );
  }

  const card: CSSProperties = { background: colors.cardBg, borderRadius: 12, padding: 14, marginBottom: 12, boxShadow: colors.shadowCard };
  const accent = colors.roseGold;

  const stepBar = (
    <div className="billing-steps" style={{ display: 'flex', alignItems: 'center', justifyContent: 'center', marginBottom: 14 }}>
      {STEP_TITLES.map((title, i) => {
        const n = i + 1;
        const reached = n <= step;
        return (
          <div key={title} style={{ display: 'flex', alignItems: 'center' }}>
            <div style={{ display: 'flex', flexDirection: 'column', alignItems: 'center', width: 60 }}>
              <div
                className={n === step ? 'step-current' : undefined}
                style={{ width: 26, height: 26, borderRadius: 13, display: 'flex', alignItems: 'center', justifyContent: 'center', fontSize: 13, color: reached ? '#fff' : colors.secondaryText, background: reached ? accent : colors.lightBg }}
              >
                {n < step ? <CheckOutlined /> : n}
              </div>
              <div style={{ fontSize: 11, marginTop: 4, color: reached ? accent : colors.secondaryText }}>{title}</div>
            </div>
            {n < 4 && <div style={{ width: 14, height: 2, background: n < step ? accent : colors.borderColor, marginBottom: 16 }} />}
          </div>
        );
      })}
    </div>
  );

  const customerCard = (
    <div
      className="billing-customer-card"
      style={{ ...card, display: 'flex', alignItems: 'center', cursor: 'pointer' }}
      {...pressable(() => setPickerOpen(true))}
    >
      <div style={{ flex: 1 }}>
        {choice.kind === 'walk_in' && <span style={{ fontWeight: 600 }}>散客结账</span>}
        {choice.kind === 'none' && <span style={{ color: colors.secondaryText }}>选择客户（可选）</span>}
        {choice.kind === 'customer' && (
          <div style={{ display: 'flex', alignItems: 'center', gap: 10 }}>
            <div style={{ width: 36, height: 36, borderRadius: 18, background: colors.gradientPrimary, color: '#fff', display: 'flex', alignItems: 'center', justifyContent: 'center' }}>
              {choice.customer.name.slice(0, 1)}
            </div>
            <div>
              <div style={{ fontWeight: 600 }}>
                {choice.customer.name} <span style={{ fontSize: 12, color: colors.secondaryText }}>{genderText(choice.customer.gender)}</span>
              </div>
              <div style={{ fontSize: 12, color: colors.secondaryText }}>{displayPhone(choice.customer.phone, showPhone)}</div>
            </div>
          </div>
        )}
      </div>
      <span style={{ color: accent }}>更换 ›</span>
    </div>
  );

  const quantityOf = (id: string) => cart.find((l) => l.item.id === id)?.quantity ?? 0;
  const itemGroups = (items: PhoneItem[]) =>
    groupByCategory(items).map((g) => {
      const open = openGroups.has(g.category);
      return (
        <div key={`${g.items[0].type}-${g.category}`} style={card}>
          <button
            type="button"
            className="item-group-header"
            aria-expanded={open}
            style={{ display: 'flex', width: '100%', justifyContent: 'space-between', cursor: 'pointer', fontWeight: 600, background: 'none', border: 'none', padding: 0, color: 'inherit', font: 'inherit' }}
            onClick={() =>
              setOpenGroups((s) => {
                const next = new Set(s);
                if (next.has(g.category)) next.delete(g.category);
                else next.add(g.category);
                return next;
              })
            }
          >
            <span>{`${categoryLabel(g.category)} (${g.items.length})`}</span>
            <DownOutlined style={{ transition: 'transform 0.2s', transform: open ? 'rotate(180deg)' : 'none' }} />
          </button>
          {open && (
            <div style={{ display: 'grid', gridTemplateColumns: '1fr 1fr', gap: 8, marginTop: 10 }}>
              {g.items.map((item) => {
                const out = item.type === 'product' && (item.stock ?? 0) <= 0;
                const q = quantityOf(item.id);
                return (
                  <div
                    key={item.id}
                    className="item-tile"
                    data-item-id={item.id}
                    {...(maySell && !out ? pressable(() => tap(item)) : {})}
                    style={{ position: 'relative', padding: 10, borderRadius: 10, background: colors.lightBg, opacity: out ? 0.5 : 1, cursor: out || !maySell ? 'default' : 'pointer' }}
                  >
                    <div style={{ fontWeight: 500 }}>{item.name}</div>
                    <div style={{ color: accent }}>{`¥${item.price}`}</div>
                    {item.type === 'product' &&
                      (out ? <div style={{ fontSize: 12, color: colors.errorRed }}>缺货</div> : <div style={{ fontSize: 12, color: colors.secondaryText }}>{`库存${item.stock}`}</div>)}
                    {q > 0 && (
                      <span className="tile-badge" style={{ position: 'absolute', top: 6, right: 6, minWidth: 18, height: 18, borderRadius: 9, background: accent, color: '#fff', fontSize: 12, textAlign: 'center' }}>
                        {q}
                      </span>
                    )}
                  </div>
                );
              })}
            </div>
          )}
        </div>
      );
    });

  const summaryRow = (label: string, value: ReactNode, style: CSSProperties = {}) => (
    <div style={{ display: 'flex', justifyContent: 'space-between', padding: '4px 0', ...style }}>
      <span>{label}</span>
      <span>{value}</span>
    </div>
  );

  return (
    <div className="mobile-billing" style={{ padding: 12, paddingBottom: cart.length > 0 && step === 1 ? 140 : 24 }}>
      {stepBar}

      {step === 1 && (
        <>
          {mayChooseCustomer && customerCard}
          {!maySell && <div className="billing-no-sale" style={{ ...card, color: colors.secondaryText }}>当前账号没有开单收款权限</div>}
          {itemGroups(services)}
          {itemGroups(goods)}
          {maySell && cart.length > 0 && (
            <div
              className="cart-bar"
              style={{ position: 'fixed', left: 0, right: 0, bottom: 56, zIndex: 20, background: colors.cardBg, boxShadow: '0 -2px 8px rgba(0,0,0,0.08)', padding: '10px 16px', display: 'flex', alignItems: 'center', gap: 12 }}
            >
              <span className="cart-pieces">
                <ShoppingCartOutlined style={{ fontSize: 20, color: accent }} /> {pieces(cart)}
              </span>
              <span className="cart-subtotal" style={{ flex: 1, fontWeight: 600, fontSize: 16 }}>
                {wholeYuan(subtotal)}
              </span>
              <Button type="primary" onClick={() => setStep(2)}>
                下一步
              </Button>
            </div>
          )}
        </>
      )}

      {step === 2 && (
        <>
          <BackButton label="返回选择" onClick={() => setStep(1)} />
          <div style={{ ...card, marginTop: 10 }}>
            <div style={{ display: 'flex', justifyContent: 'space-between', fontWeight: 600, marginBottom: 8 }}>
              <span>订单项目</span>
              <span>{`${cart.length} 项`}</span>
            </div>
            {cart.map((l) => (
              <div key={l.item.id} className="confirm-line" style={{ display: 'flex', alignItems: 'center', gap: 6, padding: '6px 0' }}>
                <div style={{ flex: 1, minWidth: 0 }}>
                  <div>{l.item.name}</div>
                  <div style={{ fontSize: 12, color: colors.secondaryText }}>{`¥${l.item.price} x ${l.quantity}`}</div>
                  {l.item.type === 'service' && (
                    <Select
                      className="line-technician"
                      size="small"
                      aria-label={`${l.item.name} 技师`}
                      placeholder="选择技师"
                      value={l.technicianId ?? undefined}
                      status={l.technicianId ? undefined : 'warning'}
                      options={technicians.map((t) => ({ value: t.id, label: t.name }))}
                      onChange={(v: string) => setCart(withTechnician(cart, l.item.id, v))}
                      style={{ width: 120, marginTop: 4 }}
                    />
                  )}
                </div>
                <Button size="small" className="line-minus" icon={<MinusOutlined />} onClick={() => setCart(stepQuantity(cart, l.item.id, -1))} />
                <Button size="small" className="line-plus" icon={<PlusOutlined />} onClick={() => setCart(stepQuantity(cart, l.item.id, 1))} />
                <span style={{ width: 56, textAlign: 'right' }}>{wholeYuan(l.item.price * l.quantity)}</span>
                <Button size="small" type="text" danger className="line-delete" aria-label={`删除 ${l.item.name}`} icon={<DeleteOutlined />} onClick={() => setCart(cart.filter((x) => x.item.id !== l.item.id))} />
              </div>
            ))}
          </div>
          {mayDiscount && (
            <div style={card}>
              <div style={{ fontWeight: 600, marginBottom: 8 }}>优惠</div>
              <div style={{ display: 'flex', alignItems: 'center', gap: 8 }}>
                <span>立减金额</span>
                <InputNumber
                  className="discount-input"
                  aria-label="立减金额"
                  min={0}
                  max={subtotal}
                  prefix="¥"
                  value={discount}
                  onChange={(v) => setDiscount(discountInput(v, subtotal))}
                  style={{ flex: 1 }}
                />
              </div>
            </div>
          )}
          <div style={card}>
            {summaryRow('小计', wholeYuan(subtotal))}
            {discount > 0 && summaryRow('立减', `-¥${discount}`, { color: colors.errorRed })}
            {summaryRow('应付金额', <span className="confirm-payable">{wholeYuan(payable)}</span>, { fontWeight: 600 })}
          </div>
          <Button type="primary" block size="large" onClick={toPayment}>
            去结算
          </Button>
        </>
      )}

      {step === 3 && (
        <>
          <BackButton label="返回确认" onClick={() => setStep(2)} />
          <div style={{ ...card, marginTop: 10, textAlign: 'center', background: colors.gradientPrimary, color: '#fff' }}>
            <div>应付金额</div>
            <div className="pay-banner-amount" style={{ fontSize: 32, fontWeight: 700 }}>
              {wholeYuan(payable)}
            </div>
          </div>
          <div style={card}>
            <div style={{ fontWeight: 600, marginBottom: 8 }}>支付方式</div>
            <div style={{ display: 'grid', gridTemplateColumns: '1fr 1fr', gap: 8 }}>
              {PAY_METHODS.map((m) => (
                <button
                  type="button"
                  key={m.value}
                  className="pay-method"
                  data-method={m.value}
                  aria-pressed={method === m.value}
                  onClick={() => setMethod(m.value)}
                  style={{ padding: 12, borderRadius: 10, textAlign: 'center', cursor: 'pointer', color: 'inherit', font: 'inherit', border: `2px solid ${method === m.value ? accent : colors.borderColor}`, background: method === m.value ? colors.roseGoldLighter : colors.cardBg }}
                >
                  <div style={{ fontSize: 20 }}>{payIcon(m.value)}</div>
                  <div>{m.label}</div>
                </button>
              ))}
            </div>
          </div>
          <Button className="pay-button" type="primary" block size="large" loading={paying.busy} onClick={() => void pay()}>
            {paying.busy ? '处理中...' : `确认支付 ${wholeYuan(payable)}`}
          </Button>
        </>
      )}

      {step === 4 && (
        <>
          <div style={{ ...card, textAlign: 'center' }}>
            <div style={{ fontSize: 18, fontWeight: 600, color: colors.successGreen }}>开单成功</div>
            <div style={{ fontSize: 13, color: colors.secondaryText }}>请客户签字确认（可跳过）</div>
          </div>
          <div style={card}>
            <div style={{ display: 'flex', justifyContent: 'space-between', marginBottom: 8 }}>
              <span style={{ fontWeight: 600 }}>客户签字</span>
              <a className="pad-clear" onClick={() => pad.current?.clear()}>
                {' 清除'}
              </a>
            </div>
            <SignaturePad ref={pad} />
          </div>
          <div style={{ display: 'flex', gap: 10 }}>
            <Button style={{ flex: 1 }} size="large" onClick={() => reset(receiptData)}>
              跳过签字
            </Button>
            <Button style={{ flex: 2 }} size="large" type="primary" onClick={() => void confirmSignature()}>
              确认签字
            </Button>
          </div>
        </>
      )}

      {/* Mounted only while open: the phone styles keep a closed dialog's wrap over the page. */}
      {pickerOpen && (
      <CustomerPicker
        open={pickerOpen}
        customers={customers}
        total={customerTotal}
        choice={choice}
        showPhone={showPhone}
        search={search}
        page={pickerPage}
        onSearch={setSearch}
        onPage={(p) => void turnPickerPage(p)}
        onChoose={(c) => {
          setChoice(c);
          setPickerOpen(false);
        }}
        onClose={() => setPickerOpen(false)}
      />
      )}
      {sheet && <ReceiptSheet data={sheet} onClose={() => setSheet(null)} />}
    </div>
  );
}
