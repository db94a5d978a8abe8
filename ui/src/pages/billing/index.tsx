// The desktop cashier page: customer, items, discounts, payments, done. All of a sale lives in
// this page and is dropped when the route is left.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { App as KitApp, Button, Col, Row, Steps } from 'antd';
import { CheckCircleOutlined, GiftOutlined, ShoppingOutlined, UserOutlined, WalletOutlined } from '@ant-design/icons';
import dayjs from 'dayjs';
import { DATE_FORMAT } from '@/lib/format';
import { isBookable } from '@/features/appointment/booking';
import { sortByUpcomingBirthday } from '@/lib/greeting';
import { buildReceiptData, ReceiptPreviewModal, type ReceiptData } from '@/lib/receipt';
import { useAppStore } from '@/shell/appStore';
import { useSave } from '@/shell/useCommand';
import { callCommand } from '@/shell/bridge';
import { commandErrorText, unwrapList, unwrapObject, unwrapPage } from '@/shell/reply';
import { useBeautyColors } from '@/shell/themeStore';
import { CustomerStep, type AppointmentEntry, type CustomerTab } from './CustomerStep';
import { DiscountStep } from './DiscountStep';
import { DoneStep } from './DoneStep';
import { ItemsStep } from './ItemsStep';
import {
  addGoods,
  addService,
  amountsOf,
  appointmentGuest,
  changeQuantity,
  checkoutRequest,
  couponOption,
  customerMatches,
  customerOption,
  followDue,
  goodsOption,
  openBookings,
  paidBooking,
  serviceOption,
  WALK_IN,
  type AddResult,
  type CartLine,
  type CouponOption,
  type CustomerOption,
  type GoodsOption,
  type PaymentLine,
  type ServiceOption,
  type Technician,
} from './model';
import { OrderSummary } from './OrderSummary';
import { PaymentStep } from './PaymentStep';
import { signatureOutcome, signaturePort, signatureRequestUrl, unreachableReason, unreadableReason, type SignatureAnswer } from './signature';

const STEPS = [
  { title: '选择客户', icon: <UserOutlined /> },
  { title: '添加项目', icon: <ShoppingOutlined /> },
  { title: '应用优惠', icon: <GiftOutlined /> },
  { title: '支付方式', icon: <WalletOutlined /> },
  { title: '完成结账', icon: <CheckCircleOutlined /> },
];

const PRODUCT_PAGE = 100;

/** Every active product of a type, page by page until the catalogue's total. */
async function loadAllProducts(productType: string): Promise<Record<string, unknown>[]> {
  const rows: Record<string, unknown>[] = [];
  for (let page = 1; ; page++) {
    const { rows: data, total } = unwrapPage<Record<string, unknown>>(await callCommand('get_products', { productType, page, perPage: PRODUCT_PAGE }));
    rows.push(...data);
    if (data.length === 0 || rows.length >= total) return rows;
  }
}

const FRESH_PAYMENTS: PaymentLine[] = [{ method: 'cash', amount: 0 }];

export default function BillingPage() {
  const colors = useBeautyColors();
  const { message, modal } = KitApp.useApp();
  const currentUser = useAppStore((s) => s.currentUser);
  const hasPerm = useAppStore((s) => s.hasPerm);
  const showPhone = hasPerm('customer.view_sensitive');
  // The LAN bridge asks these keys for a checkout; the window offers it to holders only.
  const canCheckout = hasPerm('billing.create') && hasPerm('billing.collect');
  const canDiscount = hasPerm('billing.apply_discount');

  const [step, setStep] = useState(0);
  const [customer, setCustomer] = useState<CustomerOption | null>(null);
  const [search, setSearch] = useState('');
  const [customers, setCustomers] = useState<CustomerOption[]>([]);
  const [found, setFound] = useState<{ search: string; rows: CustomerOption[] } | null>(null);
  const [gridPage, setGridPage] = useState(1);
  const [tab, setTab] = useState<CustomerTab>('list');
  const [appointments, setAppointments] = useState<AppointmentEntry[]>([]);
  const [appointment, setAppointment] = useState<AppointmentEntry | null>(null);
  const [employees, setEmployees] = useState<Technician[]>([]);
  const [services, setServices] = useState<ServiceOption[]>([]);
  const [goods, setGoods] = useState<GoodsOption[]>([]);
  const [serviceCategory, setServiceCategory] = useState('');
  const [goodsCategory, setGoodsCategory] = useState('');
  const [cart, setCart] = useState<CartLine[]>([]);
  const [percent, setPercent] = useState(0);
  const [couponId, setCouponId] = useState<string | null>(null);
  const [coupons, setCoupons] = useState<CouponOption[]>([]);
  const [manualReduction, setManualReduction] = useState(0);
  const [payments, setPayments] = useState<PaymentLine[]>(FRESH_PAYMENTS);
  const [orderId, setOrderId] = useState<string | null>(null);
  const [receipt, setReceipt] = useState<ReceiptData | null>(null);
  const [previewOpen, setPreviewOpen] = useState(false);
  const couponTicket = useRef(0);
  const searchTicket = useRef(0);

  // The five opening loads, all at once; each fills its own list.
  useEffect(() => {
    let live = true;
    callCommand('get_customers', { page: 1, perPage: 100 }).then(
      (r) => live && setCustomers(unwrapPage<Record<string, unknown>>(r).rows.map(customerOption)),
      () => live && message.error('加载客户列表失败'),
    );
    loadAllProducts('service').then(
      (rows) => live && setServices(rows.map(serviceOption)),
      () => live && message.error('加载服务列表失败'),
    );
    loadAllProducts('product').then(
      (rows) => live && setGoods(rows.map(goodsOption)),
      () => live && message.error('加载产品列表失败'),
    );
    callCommand('get_employees', {}).then(
      (r) =>
        live &&
        setEmployees(
          unwrapList<Record<string, unknown>>(r)
            .filter(isBookable)
            .map((e) => ({ id: String(e.id ?? ''), name: typeof e.name === 'string' ? e.name : '', role: typeof e.role === 'string' ? e.role : '' }))
            .filter((e) => e.name !== ''),
        ),
      () => undefined,
    );
    // Today's bookings still to be paid: confirmed, in service, or completed without a sale.
    const today = dayjs().format(DATE_FORMAT);
    Promise.all([
      callCommand('get_appointments', { date: today }),
      callCommand('get_orders', { page: 1, perPage: 100, date_range: `${today},${today}` }).then(
        (r) => unwrapPage<Record<string, unknown>>(r).rows,
        () => [],
      ),
    ]).then(
      ([r, orders]) => live && setAppointments(openBookings(Array.isArray(r) ? (r as AppointmentEntry[]) : [], orders)),
      () => undefined,
    );
    return () => {
      live = false;
      couponTicket.current++;
      searchTicket.current++;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  // A customer changes: the coupon goes (it was counted for the one before) and the options
  // are those of this customer; an answer for an earlier customer is dropped.
  const chooseCustomer = useCallback((c: CustomerOption | null) => {
    setCustomer(c);
    setCouponId(null);
    setCoupons([]);
    const ticket = ++couponTicket.current;
    if (!c || c.id === '') return;
    callCommand('get_available_coupons', { customer_id: c.id }).then(
      (r) => ticket === couponTicket.current && setCoupons(unwrapList<Record<string, unknown>>(r).map(couponOption)),
      () => undefined,
    );
  }, []);

  // A search text also asks the store, so customers beyond the loaded hundred are found.
  const onSearch = (text: string) => {
    setSearch(text);
    setGridPage(1);
    const wanted = text.trim();
    const ticket = ++searchTicket.current;
    if (wanted === '') return;
    callCommand('get_customers', { page: 1, perPage: 100, search: wanted }).then(
      (r) => ticket === searchTicket.current && setFound({ search: text, rows: unwrapPage<Record<string, unknown>>(r).rows.map(customerOption) }),
      () => undefined,
    );
  };

  const shownCustomers = useMemo(() => {
    if (search.trim() === '') return sortByUpcomingBirthday(customers);
    const rows = found && found.search === search ? found.rows : customers.filter((c) => customerMatches(c, search));
    return sortByUpcomingBirthday(rows);
  }, [customers, found, search]);

  const amounts = useMemo(
    () => amountsOf({ cart, percent, couponId, coupons, manualReduction, payments }),
    [cart, percent, couponId, coupons, manualReduction, payments],
  );

  // A changed total (cart or discounts) takes the payments entered for the old one along.
  const due = amounts.due;
  useEffect(() => {
    setPayments((p) => (p.some((l) => l.amount > 0) ? followDue(p, due) : p));
  }, [due]);

  const applyAdd = (r: AddResult) => {
    if (r.warning) {
      message.warning(r.warning);
      return;
    }
    setCart(r.cart);
    if (r.success) message.success(r.success);
  };

  const onTab = (t: CustomerTab) => {
    setTab(t);
    if (t === 'walkin') {
      chooseCustomer(WALK_IN);
      setAppointment(null);
    }
    if (t === 'list' && customer === WALK_IN) chooseCustomer(null);
  };

  // The booking's own customer, by id only (two customers may share a phone), and its service
  // with its technician in the cart.
  const onAppointment = (a: AppointmentEntry) => {
    setAppointment(a);
    const id = a.appointment.customer_id ?? '';
    const match = id === '' ? undefined : customers.find((c) => c.id === id);
    chooseCustomer(match ?? appointmentGuest(a));
    if (!match && id !== '') {
      callCommand('get_customer', { id }).then(
        (r) => setCustomer((current) => (current?.id === id ? customerOption(unwrapObject(r)) : current)),
        () => undefined,
      );
    }
    const service = services.find((s) => s.id === a.appointment.service_id);
    if (service && !cart.some((l) => l.service.id === service.id)) {
      const tech = a.appointment.technician_id ? { id: a.appointment.technician_id, name: a.technician_name ?? '' } : null;
      setCart(addService(cart, service, tech).cart);
    }
  };

  const next = () => {
    if (step === 0 && !customer) {
      message.warning('请先选择客户');
      return;
    }
    if (step === 1) {
      if (cart.length === 0) {
        message.warning('请至少添加一个服务或产品');
        return;
      }
      const missing = cart.filter((l) => l.itemType === 'service' && !l.technicianId).length;
      if (missing > 0) {
        modal.confirm({
          title: '未选择技师',
          content: `有 ${missing} 个服务项目未选择技师，确定继续吗？`,
          okText: '确定继续',
          cancelText: '返回选择',
          onOk: () => setStep(2),
        });
        return;
      }
    }
    setStep((s) => s + 1);
  };

  // What the cash drawer saw: the receipt prints the cash tendered and the change.
  const tender = amounts.change > 0 ? { cash_tendered: amounts.cash, change: amounts.change } : {};
  const checkout = useSave(
    async ({ data, appointmentId }: { data: ReturnType<typeof checkoutRequest>; appointmentId?: string }) => {
      const detail = await callCommand('create_order', appointmentId ? { data, appointment_id: appointmentId } : { data });
      const order = unwrapObject(unwrapObject(detail).order);
      setOrderId(typeof order.id === 'string' ? order.id : null);
      let settings: Record<string, unknown> | null = null;
      try {
        settings = unwrapObject(await callCommand('get_settings'));
      } catch {
        settings = null;
      }
      setReceipt({ ...buildReceiptData(detail, settings), ...tender });
      setStep(4);
    },
    {
      success: '结账成功！',
      failureText: (e) => {
        const text = commandErrorText(e);
        return text && text !== 'undefined' ? text : '结账失败，请重试';
      },
    },
  );
  const submitting = checkout.busy;
  const submit = async () => {
    if (submitting) return;
    if (amounts.difference > 0) {
      message.warning('支付金额不足，请补齐差额');
      return;
    }
    if (!customer) {
      message.warning('请先选择客户');
      return;
    }
    if (cart.length === 0) {
      message.warning('请至少添加一个服务项目');
      return;
    }
    const data = checkoutRequest({ customer, cart, payments, amounts, couponId, createdBy: currentUser?.employeeId });
    if (await checkout.run({ data, appointmentId: paidBooking(customer, appointment) })) setPreviewOpen(true);
  };

  const requestSignature = async () => {
    if (!orderId) {
      message.warning('订单信息未找到');
      return;
    }
    let settings: Record<string, unknown> | null = null;
    try {
      settings = unwrapObject(await callCommand('get_settings'));
    } catch {
      settings = null;
    }
    const outcome = await (async () => {
      let response: Response;
      try {
        response = await fetch(signatureRequestUrl(settings), {
          method: 'POST',
          headers: { 'Content-Type': 'application/json' },
          body: JSON.stringify({ order_id: orderId, customer_name: customer?.name ?? '', amount: amounts.due, user_account_id: currentUser?.id ?? '' }),
        });
      } catch {
        return signatureOutcome(null, unreachableReason(signaturePort(settings)));
      }
      try {
        return signatureOutcome((await response.json()) as SignatureAnswer);
      } catch {
        return signatureOutcome(null, unreadableReason(response.status));
      }
    })();
    message[outcome.kind](outcome.text);
  };

  const newOrder = () => {
    setStep(0);
    chooseCustomer(null);
    setSearch('');
    setFound(null);
    setAppointment(null);
    setTab('list');
    setCart([]);
    setPercent(0);
    setManualReduction(0);
    setPayments(FRESH_PAYMENTS);
    setOrderId(null);
    setReceipt(null);
    setPreviewOpen(false);
  };

  // A finished sale is locked: the step bar leads back only while the sale is open.
  const onStepBar = (target: number) => {
    if (step < 4 && target < step) setStep(target);
  };

  const content = [
    <CustomerStep
      key="0"
      tab={tab}
      onTab={onTab}
      search={search}
      onSearch={onSearch}
      shown={shownCustomers}
      page={gridPage}
      onPage={setGridPage}
      selected={customer}
      onSelect={(c) => {
        chooseCustomer(c);
        setAppointment(null);
      }}
      appointments={appointments}
      selectedAppointment={appointment}
      onAppointment={onAppointment}
      showPhone={showPhone}
    />,
    <ItemsStep
      key="1"
      services={services}
      goods={goods}
      serviceCategory={serviceCategory}
      goodsCategory={goodsCategory}
      onServiceCategory={setServiceCategory}
      onGoodsCategory={setGoodsCategory}
      cart={cart}
      subtotal={amounts.subtotal}
      employees={employees}
      onAddService={(s) =>
        applyAdd(addService(cart, s, appointment?.appointment.technician_id ? { id: appointment.appointment.technician_id, name: appointment.technician_name ?? '' } : null))
      }
      onAddGoods={(g) => applyAdd(addGoods(cart, g))}
      onQuantity={(id, d) => applyAdd(changeQuantity(cart, id, d))}
      onRemove={(id) => setCart(cart.filter((l) => l.service.id !== id))}
      onTechnician={(id, t) => setCart(cart.map((l) => (l.service.id === id ? { ...l, technicianId: t?.id ?? '', technicianName: t?.name ?? '' } : l)))}
    />,
    <DiscountStep
      key="2"
      percent={percent}
      onPercent={setPercent}
      couponId={couponId}
      onCoupon={setCouponId}
      coupons={coupons}
      manualReduction={manualReduction}
      onManual={setManualReduction}
      amounts={amounts}
      allowed={canDiscount}
    />,
    <PaymentStep key="3" payments={payments} onChange={setPayments} amounts={amounts} />,
    <DoneStep key="4" customer={customer} cart={cart} amounts={amounts} showPhone={showPhone} onSignature={requestSignature} onPrint={() => setPreviewOpen(true)} />,
  ];

  return (
    <div className="billing-page">
      <h3 style={{ color: colors.darkText, marginTop: 0 }}>收银结账</h3>
      <Steps
        className="billing-steps"
        current={step}
        onChange={onStepBar}
        items={STEPS.map((s, i) => ({ title: s.title, disabled: step === 4 || i >= step }))}
        style={{ marginBottom: 20 }}
      />
      <Row gutter={20}>
        <Col span={16}>
          <div className="billing-main" style={{ background: colors.surface, borderRadius: 16, padding: 20, minHeight: 540, boxShadow: colors.shadowCard, display: 'flex', flexDirection: 'column' }}>
            <h4 className="step-title" style={{ marginTop: 0, color: colors.roseGold }}>
              {STEPS[step].icon} {STEPS[step].title}
            </h4>
            <div style={{ flex: 1 }}>{content[step]}</div>
            <div style={{ display: 'flex', justifyContent: 'space-between', marginTop: 20 }}>
              {step < 4 ? (
                <>
                  <Button disabled={step === 0} onClick={() => setStep((s) => s - 1)}>
                    上一步
                  </Button>
                  {step < 3 ? (
                    <Button type="primary" onClick={next}>
                      下一步
                    </Button>
                  ) : canCheckout ? (
                    <Button className="checkout-button" type="primary" loading={submitting} onClick={submit}>
                      {submitting ? '提交中...' : '确认结账'}
                    </Button>
                  ) : null}
                </>
              ) : (
                <Button type="primary" onClick={newOrder} style={{ marginLeft: 'auto' }}>
                  新建订单
                </Button>
              )}
            </div>
          </div>
        </Col>
        <Col span={8}>
          <OrderSummary customer={customer} cart={cart} amounts={amounts} showPhone={showPhone} />
        </Col>
      </Row>
      <ReceiptPreviewModal open={previewOpen} onClose={() => setPreviewOpen(false)} receiptData={receipt} />
    </div>
  );
}
